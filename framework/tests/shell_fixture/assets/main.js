// Records what the display tests look at: CSP violations, frame reports, events.
window.__violations = [];
window.__frameResults = [];
window.__pings = [];
window.__deepLinks = [];
document.addEventListener('securitypolicyviolation', (e) => {
  window.__violations.push({ blocked: e.blockedURI, directive: e.violatedDirective });
});
window.addEventListener('message', (e) => {
  if (e.data && e.data.frame) window.__frameResults.push(e.data.frame);
});
Promise.all([
  window.__LUMO__.listen('ping', (e) => window.__pings.push(e.payload)),
  window.__LUMO__.listen('deep-link://new-url', (e) => window.__deepLinks.push(e.payload)),
]).then(() => {
  window.__ready = true;
});
window.addEventListener('load', () => window.__LUMO__.invoke('report', { what: 'main-loaded' }));
