// A function of an object and a few values that keeps, for each object, its last answer and the
// values it came from. A list that hands its mounted rows other messages as it scrolls asks again
// and again for the same messages' answers; with this each is worked out once for as long as the
// message and the values stay the same, and is forgotten with the message.

export function keptPerObject<K extends object, A extends readonly unknown[], R>(
  compute: (key: K, ...args: A) => R,
): (key: K, ...args: A) => R {
  const kept = new WeakMap<K, { args: A; value: R }>();
  return (key: K, ...args: A): R => {
    const known = kept.get(key);
    if (
      known &&
      known.args.length === args.length &&
      known.args.every((arg, i) => Object.is(arg, args[i]))
    )
      return known.value;
    const value = compute(key, ...args);
    kept.set(key, { args, value });
    return value;
  };
}
