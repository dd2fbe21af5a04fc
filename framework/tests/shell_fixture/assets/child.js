window.__LUMO__.invoke('report', { what: 'child-ready' });
