import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '@/test/render';
import { PreviewDialog, previewLines } from './PreviewDialog';
import { closePreview, openPreview } from './previewStore';

afterEach(() => act(() => closePreview()));

describe('preview dialog', () => {
  it('rotates and zooms images within bounds and resets for the next item', () => {
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 'a', type: 'image', previewUrl: 'https://h/a.png' }));
    expect(screen.getByText('圖片預覽')).toBeInTheDocument();
    const zoomIn = screen.getByRole('button', { name: '放大' });
    for (let i = 0; i < 10; i += 1) fireEvent.click(zoomIn);
    expect(zoomIn).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: '向右旋轉' }));
    expect(screen.getByTestId('preview-image').style.transform).toBe('rotate(90deg) scale(3)');
    fireEvent.click(screen.getByText('全屏预览'));
    expect(screen.getByText('还原预览')).toBeInTheDocument();
    act(() =>
      openPreview({ id: 'b', type: 'image', name: 'b.png', previewUrl: 'https://h/b.png' }),
    );
    expect(screen.getByText('b.png')).toBeInTheDocument();
    expect(screen.getByTestId('preview-image').style.transform).toBe('rotate(0deg) scale(1)');
    expect(screen.getByText('全屏预览')).toBeInTheDocument();
    const zoomOut = screen.getByRole('button', { name: '縮小' });
    fireEvent.click(zoomOut);
    fireEvent.click(zoomOut);
    expect(zoomOut).toBeDisabled();
  });

  it('shows text as text, not markup', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('<script>window.hacked = 1</script>\n\nline 3')),
    );
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 't', type: 'text', fullUrl: 'https://h/notes.txt' }));
    const text = await screen.findByTestId('preview-text');
    expect(text.textContent).toBe('<script>window.hacked = 1</script>\n \nline 3');
    expect(text.querySelector('script')).toBeNull();
    expect(screen.getByText('文字預覽')).toBeInTheDocument();
    vi.unstubAllGlobals();
  });

  it('keeps the first 500 lines and calls blank text empty', () => {
    const many = Array.from({ length: 600 }, (_, i) => `l${i}`).join('\r\n');
    expect(previewLines(many)).toHaveLength(500);
    expect(previewLines(' \n\n')).toEqual([]);
  });

  it('loads a PDF into a frame, not a plug-in object', async () => {
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 'p', type: 'pdf', fullUrl: 'https://h/r.pdf' }));
    await waitFor(() => expect(screen.getByTestId('preview-pdf').tagName).toBe('IFRAME'));
    expect(screen.getByTestId('preview-pdf')).toHaveAttribute('src', 'https://h/r.pdf');
    expect(document.querySelector('object')).toBeNull();
    expect(screen.getByText('PDF 預覽')).toBeInTheDocument();
  });
});

describe('spreadsheet preview', () => {
  it('shows a CSV named .xls as a table, cells as text', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('品名,數量\n<b>x</b>,3\n')),
    );
    renderWithProviders(<PreviewDialog />);
    act(() =>
      openPreview({
        id: 's',
        type: 'spreadsheet',
        name: 'export.xls',
        fullUrl: 'https://h/export.xls',
      }),
    );
    const sheet = await screen.findByTestId('preview-sheet');
    expect([...sheet.querySelectorAll('td')].map((cell) => cell.textContent)).toEqual([
      '品名',
      '數量',
      '<b>x</b>',
      '3',
    ]);
    expect(sheet.querySelector('b')).toBeNull();
    vi.unstubAllGlobals();
  });
});
