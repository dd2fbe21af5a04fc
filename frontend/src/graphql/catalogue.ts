import { entryFromText, type OperationCatalogueEntry } from './catalogueEntry';
import { operationsText, operationText } from './operationText';

// Each entry writes and parses its document on first use.
const fromDocument = (name: string): OperationCatalogueEntry =>
  entryFromText(name, () => operationText(name));

/** The twelve chat-room operations in one document; the request names LineGroupList. */
export const LINE_GROUP_LIST_OPERATIONS = [
  'EndRoomList', 'RobotRoomList', 'WeightSyncRoomList', 'LineGroupList', 'RoomItem', 'ServiceRoomCheck',
  'SwitchAppointChannel', 'GetUnreadCount', 'AiAssistMessages', 'ConsultRobotStart', 'ConsultRobotMessages',
  'ConsultRobotSend',
] as const;

export const accountLoginOperations = {
  requestLoginOtp: fromDocument('RequestLoginOtp'),
  requestQrCodeLogin: fromDocument('RequestQrCodeLogin'),
  checkRememberMeLumo: fromDocument('CheckRememberMeLumo'),
  loginWithOtp: fromDocument('LoginWithOtp'),
  loginWithQRcode: fromDocument('LoginWithQRcode'),
  loginWithAutoLumo: fromDocument('LoginWithAutoLumo'),
  loginWithThird: fromDocument('LoginWithThird'),
  logout: fromDocument('Logout'),
  createPersonalTenant: fromDocument('CreatePersonalTenant'),
  tokenCheck: fromDocument('tokenCheck'),
  offlineMessageList: fromDocument('OfflineMessageList'),
  offlineMessageClean: fromDocument('OfflineMessageClean'),
  updateAccountAvatar: fromDocument('UpdateAccountAvatar'),
  updateAccountName: fromDocument('UpdateAccountName'),
  accountScopeItems: fromDocument('AccountScopeItems'),
  accountMe: fromDocument('AccountMe'),
  baseRepair: fromDocument('BaseRepair'),
  bindAccountScope: fromDocument('BindAccountScope'),
  unbindAccountScope: fromDocument('UnbindAccountScope'),
  requestChangeEmailOtp: fromDocument('RequestChangeEmailOtp'),
  completeEmailBinding: fromDocument('CompleteEmailBinding'),
  unbindEmail: fromDocument('UnbindEmail'),
} as const;

export const miniAppsOperations = {
  pexoListOne: fromDocument('PexoListOne'),
} as const;

export const businessCardsOperations = {
  aicardFlex: fromDocument('AicardFlex'),
  aicardShareLink: fromDocument('AicardShareLink'),
  accountAicards: fromDocument('AccountAicards'),
  customerAicardProfile: fromDocument('CustomerAicardProfile'),
  createAicard: fromDocument('CreateAicard'),
  updateAicard: fromDocument('UpdateAicard'),
  uploadAicardAvatar: fromDocument('UploadAicardAvatar'),
  collectAicardForOwner: fromDocument('CollectAicardForOwner'),
} as const;

export const applicationOperations = {
  checkVersion: fromDocument('CheckVersion'),
  runtimeConfig: fromDocument('RuntimeConfig'),
} as const;

export const channelsOperations = {
  personalTenantChannelList: fromDocument('PersonalTenantChannelList'),
  bindFacebookChannel: fromDocument('BindFacebookChannel'),
  unbindFacebookChannel: fromDocument('UnbindFacebookChannel'),
  createMetaOAuthSession: fromDocument('CreateMetaOAuthSession'),
  pollMetaOAuthSession: fromDocument('PollMetaOAuthSession'),
  bindInstagramChannel: fromDocument('BindInstagramChannel'),
  unbindInstagramChannel: fromDocument('UnbindInstagramChannel'),
  bindLineChannel: fromDocument('BindLineChannel'),
  setLineGroupSendConfig: fromDocument('SetLineGroupSendConfig'),
  unbindLineChannel: fromDocument('UnbindLineChannel'),
  bindLineLoginChannel: fromDocument('BindLineLoginChannel'),
  unbindLineLoginChannel: fromDocument('UnbindLineLoginChannel'),
} as const;

export const chatRoomsOperations = {
  listMyChatRooms: fromDocument('EndRoomList'),
  listRobotChatRooms: fromDocument('RobotRoomList'),
  listLineGroupChatRooms: entryFromText('LineGroupList', () =>
    operationsText(LINE_GROUP_LIST_OPERATIONS),
  ),
  syncWeightedChatRooms: fromDocument('WeightSyncRoomList'),
  roomItem: fromDocument('RoomItem'),
  serviceRoomCheck: fromDocument('ServiceRoomCheck'),
  switchAppointChannel: fromDocument('SwitchAppointChannel'),
  getChatRoomUnreadCount: fromDocument('GetUnreadCount'),
  aiAssistMessages: fromDocument('AiAssistMessages'),
  consultRobotStart: fromDocument('ConsultRobotStart'),
  consultRobotMessages: fromDocument('ConsultRobotMessages'),
  consultRobotSend: fromDocument('ConsultRobotSend'),
} as const;

export const callsOperations = {
  createCall: fromDocument('CreateCall'),
  joinCall: fromDocument('JoinCall'),
  switchCallDevice: fromDocument('SwitchCallDevice'),
  endCall: fromDocument('EndCall'),
  rejectCall: fromDocument('RejectCall'),
  startCallRecording: fromDocument('StartCallRecording'),
  stopCallRecording: fromDocument('StopCallRecording'),
  sendCallInvitation: fromDocument('SendCallInvitation'),
} as const;

export const customersOperations = {
  favoriteList: fromDocument('FavoriteList'),
  labelList: fromDocument('LabelList'),
  labelObjectList: fromDocument('LabelObjectList'),
  serviceNumberContact24HList: fromDocument('ServiceNumberContact24HList'),
  serviceNumberContactInteractionList: fromDocument('ServiceNumberContactInteractionList'),
  serviceNumberContactList: fromDocument('ServiceNumberContactList'),
  serviceNumberContactTotalCount: fromDocument('ServiceNumberContactTotalCount'),
  tenantContactDetail: fromDocument('TenantContactDetail'),
  vipLabelObjectList: fromDocument('VipLabelObjectList'),
} as const;

export const messagesOperations = {
  getLessThanSquenceMessages: fromDocument('getLessThanSquenceMessages'),
  getMoreThanSquenceMessages: fromDocument('getMoreThanSquenceMessages'),
  getBetweenSquenceMessages: fromDocument('getBetweenSquenceMessages'),
  roomsMessageBatch: fromDocument('RoomsMessageBatch'),
  findMessage: fromDocument('FindMessage'),
  sendMessage: fromDocument('SendMessage'),
  readMessage: fromDocument('ReadMessage'),
  at: fromDocument('At'),
  deleteMessage: fromDocument('DeleteMessage'),
  replyMessage: fromDocument('ReplyMessage'),
  retractMessage: fromDocument('RetractMessage'),
} as const;

export const memosOperations = {
  listTodos: fromDocument('GetTodoList'),
  getTodo: fromDocument('GetTodo'),
  createTodo: fromDocument('CreateTodo'),
  updateTodo: fromDocument('UpdateTodo'),
  completeTodo: fromDocument('CompleteTodo'),
  deleteTodo: fromDocument('DeleteTodo'),
} as const;

export const tasksOperations = {
  listTasks: fromDocument('BusinessList'),
  createTask: fromDocument('CreateBusiness'),
  updateTask: fromDocument('UpdateBusiness'),
  completeTask: fromDocument('CompleteBusiness'),
  deleteTask: fromDocument('DeleteBusiness'),
  transferTaskOwner: fromDocument('TransferRoomOwner'),
} as const;

export const tenantOperations = {
  tenantRelations: fromDocument('TenantRelations'),
  tenantCallConfig: fromDocument('TenantCallConfig'),
  employeeProfile: fromDocument('EmployeeProfile'),
  tenantEmployeeList: fromDocument('TenantEmployeeList'),
  tenantEmployee: fromDocument('TenantEmployee'),
  tenantEmployeeBatch: fromDocument('TenantEmployeeBatch'),
  createInvitation: fromDocument('CreateInvitation'),
  createShortLink: fromDocument('CreateShortLink'),
  findShortLink: fromDocument('FindShortLink'),
  verifyInvitationCode: fromDocument('VerifyInvitationCode'),
  memberList: fromDocument('MemberList'),
  serviceNumberMemberList: fromDocument('ServiceNumberMemberList'),
  assistantRoomList: fromDocument('AssistantRoomList'),
  identityList: fromDocument('IdentityList'),
  memberItem: fromDocument('MemberItem'),
  addRoomMembers: fromDocument('AddRoomMembers'),
  deleteMembers: fromDocument('DeleteMembers'),
  deleteRoomMembers: fromDocument('DeleteRoomMembers'),
  bindAssistantToRoom: fromDocument('BindAssistantToRoom'),
  unbindAssistantFromRoom: fromDocument('UnbindAssistantFromRoom'),
  getAvatarBase64: fromDocument('GetAvatarBase64'),
  serviceNumberConfigItem: fromDocument('ServiceNumberConfigItem'),
  saveServiceNumberConfig: fromDocument('SaveServiceNumberConfig'),
  serviceNumberWebchatItem: fromDocument('ServiceNumberWebchatItem'),
  saveServiceNumberWebchat: fromDocument('SaveServiceNumberWebchat'),
  serviceNumberRobotItem: fromDocument('ServiceNumberRobotItem'),
  myRobotList: fromDocument('MyRobotList'),
  pricingPackageItemListByCode: fromDocument('PricingPackageItemListByCode'),
  currentLumoPoint: fromDocument('CurrentLumoPoint'),
  tenantQuotaUsageOverview: fromDocument('TenantQuotaUsageOverview'),
  tenantQuotaUsageDetail: fromDocument('TenantQuotaUsageDetail'),
  tenantQuotaPlanChargeRuleList: fromDocument('TenantQuotaPlanChargeRuleList'),
  tenantRetentionAddonCurrent: fromDocument('TenantRetentionAddonCurrent'),
  pointAuthItem: fromDocument('PointAuthItem'),
  pointAuditList: fromDocument('PointAuditList'),
  authorizePoint: fromDocument('AuthorizePoint'),
  unauthorizePoint: fromDocument('UnauthorizePoint'),
  createRobotOrder: fromDocument('CreateRobotOrder'),
  createQuotaOrder: fromDocument('CreateQuotaOrder'),
  payRobotOrder: fromDocument('PayRobotOrder'),
  payQuotaOrder: fromDocument('PayQuotaOrder'),
  cancelTenantRetentionAddonOrder: fromDocument('CancelTenantRetentionAddonOrder'),
  robotServiceAssets: fromDocument('RobotServiceAssets'),
  robotServiceAttachmentProgress: fromDocument('RobotServiceAttachmentProgress'),
  robotServicePromptConfig: fromDocument('RobotServicePromptConfig'),
  saveRobotServicePromptConfig: fromDocument('SaveRobotServicePromptConfig'),
  setRobotServiceWebSite: fromDocument('SetRobotServiceWebSite'),
  deleteRobotServiceWebSite: fromDocument('DeleteRobotServiceWebSite'),
  setRobotServicePlainText: fromDocument('SetRobotServicePlainText'),
  deleteRobotServicePlainText: fromDocument('DeleteRobotServicePlainText'),
  setRobotServiceYoutubeLink: fromDocument('SetRobotServiceYoutubeLink'),
  deleteRobotServiceYoutubeLink: fromDocument('DeleteRobotServiceYoutubeLink'),
  uploadRobotServiceAttachment: fromDocument('UploadRobotServiceAttachment'),
  downloadRobotServiceAttachment: fromDocument('DownloadRobotServiceAttachment'),
  deleteRobotServiceFile: fromDocument('DeleteRobotServiceFile'),
  buyMyRobot: fromDocument('BuyMyRobot'),
  createTenantOrder: fromDocument('CreateTenantOrder'),
  payTenantOrder: fromDocument('PayTenantOrder'),
  myRobotActiveByRobotId: fromDocument('MyRobotActiveByRobotId'),
  updateMyRobot: fromDocument('UpdateMyRobot'),
  deleteMyRobot: fromDocument('DeleteMyRobot'),
  tenantOrderList: fromDocument('TenantOrderList'),
  tenantOrderItem: fromDocument('TenantOrderItem'),
  robotOrderStatus: fromDocument('RobotOrderStatus'),
  saveServiceNumberRobot: fromDocument('SaveServiceNumberRobot'),
  setServiceNumberAiServiceStatus: fromDocument('SetServiceNumberAiServiceStatus'),
  setServiceNumberAvatar: fromDocument('SetServiceNumberAvatar'),
  setMemberPrivilege: fromDocument('SetMemberPrivilege'),
  updateServiceNumber: fromDocument('UpdateServiceNumber'),
  switchTenant: fromDocument('SwitchTenant'),
  exitTenant: fromDocument('ExitTenant'),
  broadcastList: fromDocument('BroadcastList'),
  broadcastItem: fromDocument('BroadcastItem'),
  createBroadcast: fromDocument('CreateBroadcast'),
  updateBroadcast: fromDocument('UpdateBroadcast'),
  deleteBroadcast: fromDocument('DeleteBroadcast'),
  uploadBroadcastAttachment: fromDocument('UploadBroadcastAttachment'),
  enableInboundReason: fromDocument('EnableInboundReason'),
  disableInboundReason: fromDocument('DisableInboundReason'),
  saveInboundReason: fromDocument('SaveInboundReason'),
  deleteInboundReason: fromDocument('DeleteInboundReason'),
  inboundReasonList: fromDocument('InboundReasonList'),
} as const;

export const integrationAppsOperations = {
  tenantIntegrationApps: fromDocument('TenantIntegrationApps'),
  installTenantIntegrationApp: fromDocument('InstallTenantIntegrationApp'),
  updateTenantIntegrationApp: fromDocument('UpdateTenantIntegrationApp'),
  rotateTenantIntegrationSecret: fromDocument('RotateTenantIntegrationSecret'),
  suspendTenantIntegration: fromDocument('SuspendTenantIntegration'),
  resumeTenantIntegration: fromDocument('ResumeTenantIntegration'),
  uninstallTenantIntegration: fromDocument('UninstallTenantIntegration'),
} as const;

/** The catalogue: thirteen groups, each from key to entry. */
export const operationCatalogue = {
  accountLogin: accountLoginOperations,
  miniApps: miniAppsOperations,
  businessCards: businessCardsOperations,
  application: applicationOperations,
  channels: channelsOperations,
  chatRooms: chatRoomsOperations,
  calls: callsOperations,
  customers: customersOperations,
  messages: messagesOperations,
  memos: memosOperations,
  tasks: tasksOperations,
  tenant: tenantOperations,
  integrationApps: integrationAppsOperations,
} as const;

export type OperationCatalogue = typeof operationCatalogue;
