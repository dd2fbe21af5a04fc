// What both presentations of the call window share: the inputs, the derived view and the
// surfaces the shell draws into.
import type { CallMeetingPanelProps } from './callPanelTypes';
import type { CallView } from './callView';
import type { ControlsState, PanelCallbacks } from './panelCallbacks';
import type { FixedTexts } from './panelTexts';
import type { TileLabels } from './ParticipantTile';

export interface PanelModel {
  props: CallMeetingPanelProps;
  view: CallView;
  localIdentity: string;
  timerText: string;
  statusText: string;
  stageTitle: string;
  /** The window's texts and the tiles', read once a render for all its parts. */
  texts: FixedTexts;
  tileLabels: TileLabels;
  /** The shell draws cameras and the presentation over the page. */
  nativeStages: boolean;
  menuOpen: boolean;
  setMenuOpen(open: boolean): void;
  controls: ControlsState;
  callbacks: PanelCallbacks;
  presentationSurface(element: HTMLElement | null): void;
  cameraSurface(identity: string, element: HTMLElement | null): void;
  /** The window moved or changed size: the surfaces' rectangles are sent again. */
  surfacesMoved(key: string): void;
}
