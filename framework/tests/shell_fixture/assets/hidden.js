// The page of a window created hidden: says when it runs.
window.__LUMO__.invoke('report', { what: 'hidden-page' });
