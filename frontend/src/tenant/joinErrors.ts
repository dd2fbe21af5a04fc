// Classification of invitation-code failures, checked in this order. Expiry and a full team come
// first: their texts ("成員數已達上限") also hold words of an already joined team.
export type JoinErrorKind =
  | 'alreadyJoined'
  | 'expired'
  | 'memberLimit'
  | 'notFound'
  | 'permissionDenied'
  | 'invalid'
  | 'unknown';

const RULES: ReadonlyArray<[JoinErrorKind, readonly string[]]> = [
  ['expired', ['expired', 'expire', '過期', '过期', '失效']],
  [
    'memberLimit',
    ['成員數已達上限', '成员数已达上限', '成員已達上限', '成员已达上限', 'member limit'],
  ],
  [
    'alreadyJoined',
    [
      'already',
      'joined',
      'exists',
      'duplicate',
      '已加入',
      '已在',
      '已是',
      '已經',
      '已经',
      '成員',
      '成员',
      '已有',
      '已属',
      '已屬',
    ],
  ],
  ['notFound', ['not_found', 'not found', '不存在', '找不到']],
  ['permissionDenied', ['permission', 'forbidden', 'unauthorized', '無權', '无权']],
  ['invalid', ['invalid', '邀請碼錯誤', '邀请码错误', '無效', '无效']],
];

export function classifyJoinError(error: unknown): JoinErrorKind {
  if (!error || typeof error !== 'object') return 'unknown';
  const record = error as { code?: unknown; message?: unknown; msg?: unknown };
  const code = typeof record.code === 'string' ? record.code.toLowerCase() : '';
  const message =
    typeof record.message === 'string' && record.message
      ? record.message
      : typeof record.msg === 'string'
        ? record.msg
        : '';
  const haystack = `${code} ${message.toLowerCase()}`;
  return RULES.find(([, words]) => words.some((word) => haystack.includes(word)))?.[0] ?? 'unknown';
}

/** The server's own text of a failure (`msg`, else `message`), trimmed; '' when it has none. */
export function joinErrorText(error: unknown): string {
  if (!error || typeof error !== 'object') return '';
  const record = error as { message?: unknown; msg?: unknown };
  for (const value of [record.msg, record.message]) {
    if (typeof value === 'string' && value.trim()) return value.trim();
  }
  return '';
}
