// The product's logo mark: a blue (#009fe8) disc with a white speech bubble holding three blue
// dots. The widget draws it, and the room list shows it for the personal and system rooms.
export const PRODUCT_LOGO_SVG = `<svg viewBox="0 0 56 56" aria-hidden="true" focusable="false">
  <circle cx="28" cy="28" r="28" fill="#009fe8"/>
  <path d="M16 18.5a4.5 4.5 0 0 1 4.5-4.5h15a4.5 4.5 0 0 1 4.5 4.5v12a4.5 4.5 0 0 1-4.5 4.5H26l-6.2 5.2c-.7.6-1.8.1-1.8-.8V35h-.5a1.5 1.5 0 0 1-1.5-1.5z" fill="#ffffff"/>
  <circle cx="22" cy="24.5" r="2" fill="#009fe8"/>
  <circle cx="28" cy="24.5" r="2" fill="#009fe8"/>
  <circle cx="34" cy="24.5" r="2" fill="#009fe8"/>
</svg>`;
