import { describe, expect, it } from 'vitest';
import { decideServiceList, mergeServiceState, type ServiceState } from './serviceState';

describe('decideServiceList', () => {
  it.each<[string, ServiceState, ServiceState, 'in-service' | 'processed']>([
    [
      'processed copy not stopped',
      { sessionStatus: 'Timeout' },
      { sessionStatus: 'AgentActive' },
      'in-service',
    ],
    [
      'in-service copy not active',
      { sessionStatus: 'RobotActive' },
      { sessionStatus: 'AgentStop' },
      'processed',
    ],
    [
      'same session id',
      { sessionStatus: 'AgentActive', sessionId: 's1' },
      { sessionStatus: 'Timeout', sessionId: 's1' },
      'processed',
    ],
    [
      'later start in service',
      { sessionStatus: 'DistributeActive', sessionId: 's2', serviceStartedAt: 20 },
      { sessionStatus: 'AgentStop', sessionId: 's1', serviceStartedAt: 10 },
      'in-service',
    ],
    [
      'earlier start processed',
      { sessionStatus: 'AgentActive', sessionId: 's2', serviceStartedAt: 5 },
      { sessionStatus: 'AgentStop', sessionId: 's1', serviceStartedAt: 10 },
      'processed',
    ],
    [
      'equal starts, both ids',
      { sessionStatus: 'AgentActive', sessionId: 's2', serviceStartedAt: 10 },
      { sessionStatus: 'CustomerStop', sessionId: 's1', serviceStartedAt: 10 },
      'in-service',
    ],
    [
      'no start, one id missing',
      { sessionStatus: 'AgentActive', sessionId: 's2' },
      { sessionStatus: 'RobotStop' },
      'processed',
    ],
  ])('%s', (_label, active, ended, expected) => {
    expect(decideServiceList(active, ended)).toBe(expected);
  });
});

describe('mergeServiceState', () => {
  const local: ServiceState = {
    status: 'serving',
    sessionStatus: 'AgentActive',
    sessionId: 'new',
    agentId: 'agent-local',
    agentName: 'Local',
    serviceStartedAt: 200,
    sponsorId: 'sp-local',
    isTransfer: false,
  };

  it.each<[string, ServiceState, ServiceState]>([
    [
      'a remote stop of an older session keeps the local session',
      {
        status: 'completed',
        sessionStatus: 'Timeout',
        sessionId: 'old',
        serviceStartedAt: 100,
        agentName: 'Remote',
        transferReason: 'r',
      },
      { ...local, agentName: 'Remote', transferReason: 'r' },
    ],
    [
      'a remote stop of the same session ends it, keeping local names and start',
      {
        status: 'completed',
        sessionStatus: 'AgentStop',
        sessionId: 'new',
        agentId: 'agent-remote',
      },
      {
        status: 'completed',
        sessionStatus: 'AgentStop',
        sessionId: 'new',
        agentId: 'agent-remote',
        agentName: 'Local',
        serviceStartedAt: 200,
        sponsorId: 'sp-local',
        isTransfer: false,
      },
    ],
    [
      'a remote state neither active nor stopped keeps the local session',
      { status: 'waiting', sessionStatus: 'RobotActive', sessionId: 'x' },
      { ...local },
    ],
    [
      'both active: remote agent first, local as fallback',
      {
        status: 'serving',
        sessionStatus: 'AgentActive',
        sessionId: 'new',
        agentId: 'agent-remote',
      },
      {
        status: 'serving',
        sessionStatus: 'AgentActive',
        sessionId: 'new',
        agentId: 'agent-remote',
        agentName: 'Local',
        serviceStartedAt: 200,
      },
    ],
  ])('%s', (_label, remote, expected) => {
    expect(mergeServiceState(remote, local)).toEqual(expected);
  });

  it('takes the transfer fields remote first when either copy is a transfer', () => {
    const merged = mergeServiceState(
      { sessionStatus: 'AgentStop', isTransfer: null, sponsorId: null },
      { sessionStatus: 'RobotActive', isTransfer: true, transferReason: 'busy', sponsorId: 'sp' },
    );
    expect(merged).toEqual({
      sessionStatus: 'AgentStop',
      isTransfer: true,
      transferReason: 'busy',
      sponsorId: 'sp',
    });
  });
});
