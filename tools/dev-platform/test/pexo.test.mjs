import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startDevPlatform } from "../src/app.mjs";
import { DEMO_OTP } from "../src/store.mjs";
import { PROBE_COLOUR, PROBE_PATH } from "../src/pexoProbe.mjs";

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: "POST",
    headers: { "content-type": "application/json", ...headers },
    body: JSON.stringify(body),
  }).then((r) => r.json());

async function login() {
  const otp = await post("/graphql", {
    query:
      "mutation RequestLoginOtp($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }",
    variables: { r: { countryCode: "+886", mobile: "0912000111" } },
  });
  const result = await post("/graphql", {
    query:
      "mutation LoginWithOtp($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }",
    variables: {
      r: {
        onceToken: otp.data.requestLoginOtp.data.onceToken,
        checkCode: DEMO_OTP,
      },
    },
  });
  return result.data.loginWithOtp.data.tokenId;
}

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe("mini-app list", () => {
  it("answers the demo tenant seeds with the probe on the second origin", async () => {
    const token = await login();
    const answer = await post(
      "/graphql",
      {
        query:
          "query PexoListOne($d: PexoSupportDevice) { pexoListOne(supportDevice: $d) { success data { id endPointUrl supportDevice displayType displayLocation roomType serviceNumberIds } } }",
        variables: { d: "Desktop" },
      },
      { authorization: `Bearer ${token}` },
    );
    const items = answer.data.pexoListOne.data;
    assert.equal(answer.data.pexoListOne.success, true);
    const byId = new Map(items.map((item) => [item.id, item]));
    assert.equal(
      byId.get("pexo-probe").endPointUrl,
      `${platform.probe.url}${PROBE_PATH}`,
    );
    assert.notEqual(
      new URL(platform.probe.url).port,
      new URL(platform.url).port,
    );
    assert.equal(byId.get("pexo-mobile").supportDevice, "Mobile");
    assert.equal(
      byId.get("pexo-card-relative").endPointUrl,
      "/pexo/customer-card.html",
    );
    assert.ok(byId.has("app list #2 "));
    const locations = new Set(items.map((item) => item.displayLocation));
    for (const location of [
      "ChatRoomHeader",
      "ExtMenu",
      "ObjectTitle",
      "MessageMenu",
      "CustomerProfile",
      "ContactIndex",
    ]) {
      assert.ok(locations.has(location), location);
    }
  });

  it("serves the probe page and keeps what it reports", async () => {
    const page = await fetch(`${platform.probe.url}${PROBE_PATH}`).then((r) =>
      r.text(),
    );
    assert.match(page, new RegExp(PROBE_COLOUR));
    await fetch(`${platform.probe.url}/report?name=init`, {
      method: "POST",
      body: JSON.stringify({ code: "Pexo.OK" }),
    });
    const reports = await fetch(`${platform.probe.url}/reports`).then((r) =>
      r.json(),
    );
    assert.deepEqual(
      reports.map((r) => [r.name, r.value]),
      [["init", { code: "Pexo.OK" }]],
    );
  });
});

describe("invitation codes and the universal-link host", () => {
  const verify = (token, code) =>
    post(
      "/graphql",
      {
        query:
          "query VerifyInvitationCode($r: VerifyInvitationCodeRequest!) { verifyInvitationCode(request: $r) { success msg data { tenantId } } }",
        variables: { r: { code } },
      },
      { authorization: `Bearer ${token}` },
    ).then((answer) => answer.data?.verifyInvitationCode ?? answer);

  it("refuses expired, full and joined teams with their texts", async () => {
    const token = await login();
    assert.equal((await verify(token, "FULL")).msg, "成員數已達上限");
    assert.equal((await verify(token, "MEMBER")).msg, "您已經是該團隊成員");
    assert.equal((await verify(token, "EXPIRED")).success, false);
  });

  it("joins the team of a tenant code once, then answers already joined", async () => {
    const token = await login();
    const relations = () =>
      post(
        "/graphql",
        { query: "query TenantRelations { tenantRelations { data { id } } }" },
        { authorization: `Bearer ${token}` },
      ).then((answer) => answer.data.tenantRelations.data.map((entry) => entry.id));
    assert.ok(!(await relations()).includes("tenant-invite"));
    const joined = await verify(token, "NEWTEAM");
    assert.equal(joined.success, true);
    assert.equal(joined.data.tenantId, "tenant-invite");
    assert.ok((await relations()).includes("tenant-invite"));
    assert.equal((await verify(token, "NEWTEAM")).msg, "Member already exists");
  });

  it("answers the host set through the control path", async () => {
    await fetch(`${platform.url}/__control/universal-link-host`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ host: "https://links.lumo.test" }),
    });
    const answer = await post("/graphql", {
      query:
        "query RuntimeConfig { runtimeConfig { success data { universalLinkHost } } }",
    });
    assert.equal(
      answer.data.runtimeConfig.data.universalLinkHost,
      "https://links.lumo.test",
    );
  });
});
