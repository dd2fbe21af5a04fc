// Reports every "ping" it hears back to the test shell.
window.__LUMO__.listen('ping', (e) => window.__LUMO__.invoke('report', { what: e.payload })).then(() =>
  window.__LUMO__.invoke('report', { what: 'listening' }),
);
