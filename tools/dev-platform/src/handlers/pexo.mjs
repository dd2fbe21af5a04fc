// The mini-app list of the session's tenant. The demo tenant's seeds cover every placement and
// filter: each room location, service-number and room-type filters, two items with equal use,
// a "Mobile" item the client drops, a relative and a same-origin address, an id with " " and "#",
// and the probe page of the second loopback origin.
import { PROBE_PATH } from "../pexoProbe.mjs";

const DEMO_TENANT = "tenant-demo";
// The origin the desktop application serves its own pages from.
const APP_PAGE_ORIGIN = "app://localhost";

function entry(fields) {
  return {
    createTime: 1_700_000_000_000,
    updateTime: 1_700_000_000_000,
    tenantId: DEMO_TENANT,
    supportDevice: "Desktop",
    serviceNumberIds: [],
    roomType: null,
    displayLocation: null,
    description: null,
    extraId: null,
    extraKey: null,
    popupSize: null,
    pictureId: null,
    pictureUrl: null,
    ...fields,
  };
}

/** The seeds of the demo tenant; `probeOrigin` is the second loopback origin (or null). */
export function pexoSeeds(probeOrigin, pageOrigin) {
  const probe = probeOrigin ? `${probeOrigin}${PROBE_PATH}` : "";
  return [
    entry({
      id: "pexo-probe",
      name: "probe",
      displayName: "Probe",
      displayType: "AppList",
      endPointUrl: probe,
      description: "Loopback probe page",
    }),
    entry({
      id: "pexo-card-relative",
      name: "card",
      displayName: "客户名片",
      displayType: "AppList",
      endPointUrl: "/pexo/customer-card.html",
    }),
    entry({
      id: "pexo-same-origin",
      name: "same origin",
      displayName: "Same origin",
      displayType: "AppList",
      endPointUrl: pageOrigin ? `${pageOrigin}/pexo/customer-card.html` : "",
    }),
    entry({
      id: "app list #2 ",
      name: "odd id",
      displayName: "Odd id",
      displayType: "AppList",
      endPointUrl: probe,
      extraKey: "Tools",
    }),
    entry({
      id: "pexo-frame",
      name: "frame",
      displayName: "Frame probe",
      displayType: "Frame",
      endPointUrl: probe,
    }),
    entry({
      id: "pexo-mobile",
      name: "mobile",
      displayName: "Mobile only",
      displayType: "AppList",
      endPointUrl: probe,
      supportDevice: "Mobile",
    }),
    entry({
      id: "room-toolbar",
      name: "toolbar",
      displayType: "Room",
      displayLocation: "ChatRoomHeader",
      endPointUrl: probe,
    }),
    entry({
      id: "room-toolbar-2",
      name: "toolbar two",
      displayType: "Room",
      displayLocation: "Toolbar",
      endPointUrl: probe,
    }),
    entry({
      id: "room-extend",
      name: "extend",
      displayType: "Room",
      displayLocation: "ExtMenu",
      endPointUrl: probe,
    }),
    entry({
      id: "room-embed",
      name: "embed",
      displayType: "Room",
      displayLocation: "ObjectTitle",
      endPointUrl: probe,
    }),
    entry({
      id: "room-message",
      name: "message menu",
      displayType: "Room",
      displayLocation: "MessageMenu",
      endPointUrl: probe,
    }),
    entry({
      id: "room-profile",
      name: "profile",
      displayType: "Room",
      displayLocation: "CustomerProfile",
      endPointUrl: probe,
      roomType: "services",
    }),
    entry({
      id: "room-contact",
      name: "contact index",
      displayType: "Room",
      displayLocation: "ContactIndex",
      endPointUrl: probe,
      roomType: "services",
    }),
    entry({
      id: "room-service-member",
      name: "agents",
      displayType: "Room",
      endPointUrl: probe,
      roomType: "SERVICE_MEMBER",
    }),
    entry({
      id: "room-number",
      name: "one number",
      displayType: "Room",
      endPointUrl: probe,
      serviceNumberIds: ["sn-demo-boss"],
    }),
  ];
}

export const pexoHandlers = {
  PexoListOne(_args, { store, session }) {
    if (session.tenantId !== DEMO_TENANT) return [];
    return pexoSeeds(
      store.pexoProbeOrigin ?? null,
      store.pexoPageOrigin ?? APP_PAGE_ORIGIN,
    );
  },
};
