// A button shown as an icon, named by its label (read out and shown on hover).
import type { ReactNode } from 'react';

interface Props {
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  className: string;
  children: ReactNode;
}

export function IconButton({ label, onClick, disabled, className, children }: Props) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      disabled={disabled}
      className={className}
    >
      {children}
    </button>
  );
}
