// The pages of the two call-share windows, loaded on demand by the window routing.
import { callShareWindowLoaders } from '@/app/callShareWindows';

callShareWindowLoaders['call-share-controls'] = () => import('./ScreenShareControlWindow');
callShareWindowLoaders['call-share-members'] = () => import('./ScreenShareMembersWindow');
