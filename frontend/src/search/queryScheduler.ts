// The search box's timing: a search 300 ms after the last change, at once on Enter, and the
// timer never repeating a query that Enter already ran.
export const SEARCH_DEBOUNCE_MS = 300;

export function createQueryScheduler(run: (text: string) => void, delay = SEARCH_DEBOUNCE_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let submitted: string | null = null;
  const cancel = () => {
    if (timer) clearTimeout(timer);
    timer = null;
  };
  return {
    change(text: string) {
      cancel();
      timer = setTimeout(() => {
        timer = null;
        if (text === submitted) return;
        submitted = null;
        run(text);
      }, delay);
    },
    submit(text: string) {
      cancel();
      submitted = text;
      run(text);
    },
    cancel,
  };
}
