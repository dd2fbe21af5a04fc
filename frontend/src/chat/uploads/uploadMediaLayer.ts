// The media layer's upload side: a task's bubble shows its percent and previews, and cancels
// through the task store. Everything else falls through to the layer installed before it.
import type { MessageMedia } from '../messages/mediaSeam';
import { uploadPercentOf } from './windowMessages';
import {
  cancelUploadTask,
  subscribeUploadTasks,
  uploadKeyOfMessage,
  uploadTaskStore,
} from './uploadTasks';

export function createUploadMediaLayer(previous: MessageMedia): MessageMedia {
  const taskOf = (message: Parameters<MessageMedia['uploadPercent']>[0]) => {
    const key = uploadKeyOfMessage(message);
    return key ? uploadTaskStore().task(key) : undefined;
  };
  return {
    ...previous,
    resolveUrl: (message, variant) => {
      const task = taskOf(message);
      if (!task) return previous.resolveUrl(message, variant);
      if (task.kind === 'video') return Promise.resolve(task.posterUrl);
      return Promise.resolve(task.kind === 'image' ? task.previewUrl : undefined);
    },
    uploadPercent: (message) => {
      const task = taskOf(message);
      return task ? uploadPercentOf(task) : previous.uploadPercent(message);
    },
    download: (message) => {
      if (!taskOf(message)) previous.download(message);
    },
    cancelUpload: (message) => {
      const key = uploadKeyOfMessage(message);
      if (key) cancelUploadTask(key);
      else previous.cancelUpload(message);
    },
    subscribe: (listener) => {
      const stopPrevious = previous.subscribe(listener);
      const stopTasks = subscribeUploadTasks(listener);
      return () => {
        stopPrevious();
        stopTasks();
      };
    },
  };
}
