import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { SmallDialog } from './SmallDialog';

function Harness({ asks }: { asks: boolean }) {
  const [open, setOpen] = useState(true);
  const [asked, setAsked] = useState(0);
  return (
    <>
      <p data-testid="asked">{asked}</p>
      <SmallDialog
        open={open}
        title="Rename"
        onClose={() => setOpen(false)}
        onDismiss={asks ? () => setAsked((count) => count + 1) : undefined}
      >
        <input aria-label="name" />
      </SmallDialog>
    </>
  );
}

const clickOutside = async () => {
  const overlay = document.querySelector('[data-dialog-overlay]');
  if (!overlay) throw new Error('no overlay drawn');
  // The modal dialog turns pointer events off outside it, as a browser would still deliver them.
  await userEvent.setup({ pointerEventsCheck: 0 }).click(overlay);
};

describe('SmallDialog', () => {
  it('shows its title over its content', () => {
    render(<Harness asks={false} />);
    const dialog = screen.getByRole('dialog', { name: 'Rename' });
    expect(dialog).toContainElement(screen.getByLabelText('name'));
  });

  it.each([
    { how: 'Escape', dismiss: () => userEvent.keyboard('{Escape}') },
    { how: 'a click outside', dismiss: clickOutside },
  ])('closes on $how when the caller does not decide', async ({ dismiss }) => {
    render(<Harness asks={false} />);
    await dismiss();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByTestId('asked')).toHaveTextContent('0');
  });

  it.each([
    { how: 'Escape', dismiss: () => userEvent.keyboard('{Escape}') },
    { how: 'a click outside', dismiss: clickOutside },
  ])('stays open on $how and lets the caller decide', async ({ dismiss }) => {
    render(<Harness asks />);
    await dismiss();
    expect(screen.getByRole('dialog', { name: 'Rename' })).toBeInTheDocument();
    expect(screen.getByTestId('asked')).toHaveTextContent('1');
  });
});
