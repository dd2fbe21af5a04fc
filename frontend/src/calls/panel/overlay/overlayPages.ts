// The pages of the two call-share windows, loaded on demand by the window routing.
import { registerCallShareWindow } from '@/host/screens';

registerCallShareWindow('call-share-controls', () => import('./ScreenShareControlWindow'));
registerCallShareWindow('call-share-members', () => import('./ScreenShareMembersWindow'));
