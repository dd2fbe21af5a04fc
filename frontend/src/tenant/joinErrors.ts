// Classification of invitation-code failures, checked in this order.
export type JoinErrorKind =
  'alreadyJoined' | 'expired' | 'notFound' | 'permissionDenied' | 'invalid' | 'unknown';

const RULES: ReadonlyArray<[JoinErrorKind, readonly string[]]> = [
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
  ['expired', ['expired', 'expire', '過期', '过期', '失效']],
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
