window.__ok = true;
