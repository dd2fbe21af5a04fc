/** "?, ?, ?": the placeholders of a list of `count` statement parameters. */
export const placeholders = (count: number): string => new Array(count).fill('?').join(', ');
