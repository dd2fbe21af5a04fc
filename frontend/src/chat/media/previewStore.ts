// The item the preview dialog shows (one at a time).
import { create } from 'zustand';
import type { PreviewType } from './previewType';

export interface PreviewItem {
  id: string;
  name?: string;
  /** The address shown first (a thumbnail for images). */
  previewUrl?: string;
  /** The full file's address. */
  fullUrl?: string;
  type: PreviewType;
  fileId?: string;
  width?: number;
  height?: number;
  isLongImage?: boolean;
  /** The download task of the file, when it has one. */
  downloadKey?: string;
  download?: () => void;
}

export const LONG_IMAGE_RATIO = 2.5;

export const isLongImageSize = (width?: number, height?: number) =>
  !!width && !!height && (height / width >= LONG_IMAGE_RATIO || width / height >= LONG_IMAGE_RATIO);

export const usePreviewStore = create<{ item: PreviewItem | null }>(() => ({ item: null }));

export const openPreview = (item: PreviewItem) => usePreviewStore.setState({ item });
export const closePreview = () => usePreviewStore.setState({ item: null });
