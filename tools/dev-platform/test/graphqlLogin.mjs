// Shared by the tests: a JSON POST to the platform and an OTP login answering a GraphQL caller.
import { DEMO_OTP } from '../src/store.mjs';

export function platformClient(platformUrl) {
  const post = async (path, body = {}, headers = {}) => {
    const response = await fetch(`${platformUrl()}${path}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...headers },
      body: JSON.stringify(body),
    });
    return response.json();
  };
  /** The token of an OTP login. */
  async function loginToken(mobile) {
    const otp = await post('/graphql', {
      query: 'mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
      variables: { r: { countryCode: '+886', mobile } },
    });
    const answer = await post('/graphql', {
      query: 'mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
      variables: { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
    });
    return answer.data.loginWithOtp.data.tokenId;
  }
  async function login(mobile) {
    const token = await loginToken(mobile);
    return (query, variables) => post('/graphql', { query, variables }, { authorization: `Bearer ${token}` });
  }
  return { post, login, loginToken };
}
