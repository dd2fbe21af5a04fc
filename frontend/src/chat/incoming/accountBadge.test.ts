// The account badge over the real-time channel of the in-process dev platform: message Creates
// carrying the badge count, the forced resend after a reconnection, and 0 at logout.
import { describe, expect, it } from 'vitest';
import { logoutUser } from '@/auth/authSession';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { push, socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control } from '@/test/devPlatformShell';
import { signedInSecretary } from '../testSupport';
import { installAccountBadge } from './accountBadge';

const platform = withDevPlatform();
const AGENT = 'acc-demo-agent';

const create = (badgeUnreadCount: unknown, inMessage = false) => {
  const unread = { badgeUnreadCount };
  const message = {
    id: `b-${Math.random()}`,
    roomId: 'room-svc-active-05',
    type: 'Text',
    content: { text: 'x' },
  };
  return {
    name: 'Lumo.Message',
    code: 'Message',
    event: 'Create',
    tenantId: 'tenant-demo',
    content: inMessage ? { message: { ...message, unread } } : { message, unread },
  };
};

describe('the account badge', { timeout: 60000 }, () => {
  it('sends changed counts only, again after a reconnection, and 0 at logout', async () => {
    const shell = await signedInSecretary(platform());
    const client = testSocketClient(platform());
    useSocketClientForTests(client);
    installAccountBadge();
    await startSocketSession();
    await until(() => client.getConnectionState() === 'connected', 15000);
    await until(async () => (await socketLog(platform(), 'auth:login')).length > 0, 15000);
    const from = shell.commandCalls('update_unread_count').length;
    const sent = () =>
      shell
        .commandCalls('update_unread_count')
        .slice(from)
        .map((call) => call.args?.unreadCount);

    await push(platform(), AGENT, create(5));
    await push(platform(), AGENT, create(5, true));
    await push(platform(), AGENT, create('7'));
    await push(platform(), AGENT, create(7, true));
    await until(() => sent().length === 2, 15000);
    expect(sent()).toEqual([5, 7]);

    const logins = (await socketLog(platform(), 'auth:login')).length;
    await control(platform(), 'socket/cut', 'POST', { mode: 'transport' });
    await until(() => client.getConnectionState() !== 'connected', 15000);
    await control(platform(), 'socket/restore', 'POST', {});
    client.manualReconnect();
    await until(() => sent().length === 3, 15000);
    expect(sent()).toEqual([5, 7, 7]);
    // the reconnected socket is the account's again before the next push
    await until(async () => (await socketLog(platform(), 'auth:login')).length > logins, 15000);

    await control(platform(), 'chat/incoming', 'POST', { roomId: 'room-svc-active-05' });
    await until(() => sent().length === 4, 15000);
    // the seeded rooms' 46 unread messages and this one
    expect(sent()[3]).toBe(47);

    await logoutUser(() => undefined);
    expect(sent().at(-1)).toBe(0);
    client.disconnect();
  });
});
