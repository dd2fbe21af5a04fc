import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { platformOrigins } from '@/api/environment';
import { renderWithProviders } from '@/test/render';
import { PreviewDialog, previewLines } from './PreviewDialog';
import { closePreview, openPreview } from './previewStore';

// Previews load from the platform's hosts only.
const PLATFORM = [...platformOrigins()][0]!;

afterEach(() => act(() => closePreview()));

describe('preview dialog', () => {
  it('rotates and zooms images within bounds and resets for the next item', () => {
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 'a', type: 'image', previewUrl: `${PLATFORM}/a.png` }));
    expect(screen.getByText('圖片預覽')).toBeInTheDocument();
    const zoomIn = screen.getByRole('button', { name: '放大' });
    for (let i = 0; i < 10; i += 1) fireEvent.click(zoomIn);
    expect(zoomIn).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: '向右旋轉' }));
    expect(screen.getByTestId('preview-image').style.transform).toBe('rotate(90deg) scale(3)');
    fireEvent.click(screen.getByText('全屏预览'));
    expect(screen.getByText('还原预览')).toBeInTheDocument();
    act(() =>
      openPreview({ id: 'b', type: 'image', name: 'b.png', previewUrl: `${PLATFORM}/b.png` }),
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
    act(() => openPreview({ id: 't', type: 'text', fullUrl: `${PLATFORM}/notes.txt` }));
    const text = await screen.findByTestId('preview-text');
    expect(text.textContent).toBe('<script>window.hacked = 1</script>\n \nline 3');
    expect(text.querySelector('script')).toBeNull();
    expect(screen.getByText('文字預覽')).toBeInTheDocument();
    vi.unstubAllGlobals();
  });

  it.each(['video', 'audio'] as const)(
    'empties the %s player once the preview closes, so its media pipeline ends',
    (type) => {
      renderWithProviders(<PreviewDialog />);
      act(() => openPreview({ id: 'm', type, fullUrl: `${PLATFORM}/clip.${type}` }));
      const player = screen.getByTestId(`preview-${type}`);
      expect(player).toHaveAttribute('src', `${PLATFORM}/clip.${type}`);
      act(() => closePreview());
      expect(player.isConnected).toBe(false);
      expect(player.hasAttribute('src')).toBe(false);
    },
  );

  it('keeps the first 500 lines and calls blank text empty', () => {
    const many = Array.from({ length: 600 }, (_, i) => `l${i}`).join('\r\n');
    expect(previewLines(many)).toHaveLength(500);
    expect(previewLines(' \n\n')).toEqual([]);
  });

  it('loads a PDF into a frame, not a plug-in object', async () => {
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 'p', type: 'pdf', fullUrl: `${PLATFORM}/r.pdf` }));
    await waitFor(() => expect(screen.getByTestId('preview-pdf').tagName).toBe('IFRAME'));
    expect(screen.getByTestId('preview-pdf')).toHaveAttribute('src', `${PLATFORM}/r.pdf`);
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
        fullUrl: `${PLATFORM}/export.xls`,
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
  // item, what the dialog may load, the link it shows instead
  it.each([
    [{ type: 'image', previewUrl: 'https://img.example.com/a.png' }, 'preview-image'],
    [
      {
        type: 'image',
        previewUrl: 'https://evil.example/t.png',
        fullUrl: 'https://evil.example/a.png',
      },
      'preview-image',
    ],
    [{ type: 'video', fullUrl: 'https://cdn.example.net/v.mp4' }, 'preview-video'],
    [{ type: 'audio', fullUrl: 'https://api.lumo.test@evil.example/a.mp3' }, 'preview-audio'],
  ] as const)('links to %j instead of loading it', (over, shownId) => {
    renderWithProviders(<PreviewDialog />);
    act(() => openPreview({ id: 'x', ...over }));
    const link = screen.getByTestId('outside-media-link');
    expect(link).toHaveAttribute(
      'href',
      new URL('fullUrl' in over ? over.fullUrl : over.previewUrl).href,
    );
    expect(screen.queryByTestId(shownId)).toBeNull();
    expect(document.querySelectorAll('img, video, audio, object')).toHaveLength(0);
  });
});
