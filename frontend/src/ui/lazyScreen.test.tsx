import { render, screen } from '@testing-library/react';
import { Component, Suspense, type ReactNode } from 'react';
import { describe, expect, it } from 'vitest';
import { lazyScreen } from './lazyScreen';

class Caught extends Component<{ children: ReactNode }, { error: string | null }> {
  override state = { error: null as string | null };
  static getDerivedStateFromError(error: unknown) {
    return { error: String(error) };
  }
  override render() {
    return this.state.error ? <p>caught {this.state.error}</p> : this.props.children;
  }
}

describe('lazyScreen', () => {
  const inSuspense = (children: ReactNode) => (
    <Caught>
      <Suspense fallback={<p>loading</p>}>{children}</Suspense>
    </Caught>
  );

  it('suspends on first use, and draws at once when loaded ahead', async () => {
    let loads = 0;
    const Screen = lazyScreen(async () => {
      loads += 1;
      return { default: ({ name }: { name: string }) => <p>screen {name}</p> };
    });
    const first = render(inSuspense(<Screen name="a" />));
    expect(screen.getByText('loading')).toBeInTheDocument();
    expect(await screen.findByText('screen a')).toBeInTheDocument();
    first.unmount();

    const Ahead = lazyScreen(async () => ({ default: () => <p>ahead</p> }));
    await Ahead.preload();
    render(inSuspense(<Ahead />));
    expect(screen.queryByText('loading')).toBeNull();
    expect(screen.getByText('ahead')).toBeInTheDocument();
    await Screen.preload();
    expect(loads).toBe(1);
  });

  it('hands a failed load to the error boundary until a load succeeds', async () => {
    let attempt = 0;
    const Screen = lazyScreen(async () => {
      attempt += 1;
      if (attempt === 1) throw new Error('chunk missing');
      return { default: () => <p>second try</p> };
    });
    const failed = render(inSuspense(<Screen />));
    expect(await screen.findByText('caught Error: chunk missing')).toBeInTheDocument();
    failed.unmount();
    const again = render(inSuspense(<Screen />));
    expect(screen.getByText('caught Error: chunk missing')).toBeInTheDocument();
    again.unmount();
    await Screen.preload();
    render(inSuspense(<Screen />));
    expect(screen.getByText('second try')).toBeInTheDocument();
    expect(attempt).toBe(2);
  });
});
