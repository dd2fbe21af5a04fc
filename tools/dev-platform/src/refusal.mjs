/** A refusal: the root field answers success false with this msg, code and status. */
export class Refusal extends Error {
  constructor(msg, { code = 'REFUSED', status = 400 } = {}) {
    super(msg);
    this.code = code;
    this.status = status;
  }
}

export const unauthorized = () =>
  new Refusal('登录状态已失效，请重新登录', { code: 'UNAUTHORIZED', status: 401 });
