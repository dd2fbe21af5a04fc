// The page's push dispatcher: the features subscribe here at their start-up; the socket session
// hands it every envelope of the page's channel, live or replayed.
import { PushDispatcher } from './pushDispatcher';

export const pagePushes = new PushDispatcher();
