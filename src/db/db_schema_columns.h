// The fixed column lists of the migration chain: for each, the table, the column and the
// definition appended after the column's name, in the order the columns are added.
#pragma once

#include <string_view>

namespace lumo::db {

// One entry of the lists that `add_columns_if_missing` takes as a span. All three members have the
// same type, so two strings in the wrong order still compile. The views own nothing: the entries
// below point at string literals, which live as long as the program, while an entry built from a
// temporary string would dangle. A column that already exists is skipped, so editing its entry
// changes nothing in files that have it.
struct ColumnDef {
  // Repeated in each entry, so that one list can span several tables, as `kEarlyColumns` does.
  std::string_view table;
  // An SQL identifier, which SQLite cannot take as a bound parameter; it has to become part of the
  // statement's text.
  std::string_view name;
  // SQLite refuses PRIMARY KEY and UNIQUE on an added column and, in a table holding rows, NOT
  // NULL without a non-null default. A constant default is also what the existing rows then read:
  // after adding `INTEGER DEFAULT 0` they give 0, after plain `INTEGER` they give NULL.
  std::string_view definition;
};

namespace columns {

// Columns that older files lacked, added early in the chain.
inline constexpr ColumnDef kEarlyColumns[] = {
    {"chat_rooms", "service_started_at", "INTEGER"},
    {"chat_rooms", "tenant_id", "TEXT"},
    {"client_favorites", "favorite_id", "TEXT"},
    {"client_favorites", "entity_id", "TEXT"},
    {"client_favorites", "tenant_id", "TEXT"},
    {"client_favorites", "account_id", "TEXT"},
    {"client_favorites", "type", "TEXT"},
    {"client_favorites", "channel", "TEXT"},
    {"client_favorites", "create_time", "INTEGER"},
    {"client_favorites", "update_time", "INTEGER"},
    {"client_favorites", "deleted", "INTEGER DEFAULT 0"},
    {"vip_contacts", "object_id", "TEXT"},
    {"vip_contacts", "entity_id", "TEXT"},
    {"vip_contacts", "tenant_id", "TEXT"},
    {"vip_contacts", "label_source_type", "TEXT"},
    {"vip_contacts", "label_type", "TEXT"},
    {"vip_contacts", "object_type", "TEXT"},
    {"vip_contacts", "create_time", "INTEGER"},
    {"vip_contacts", "update_time", "INTEGER"},
    {"vip_contacts", "deleted", "INTEGER DEFAULT 0"},
};

// Existing customers read 0 for `total_conversations` and `is_deleted` and NULL for the other
// columns added here, so a missing `satisfaction` or `last_contact` stays distinguishable from a
// stored zero.
inline constexpr ColumnDef kCustomersColumns[] = {
    {"customers", "avatar", "TEXT"},
    {"customers", "status", "TEXT"},
    {"customers", "phone", "TEXT"},
    {"customers", "email", "TEXT"},
    {"customers", "company", "TEXT"},
    {"customers", "channels", "TEXT"},
    {"customers", "tags", "TEXT"},
    {"customers", "source", "TEXT"},
    {"customers", "first_contact", "INTEGER"},
    {"customers", "last_contact", "INTEGER"},
    {"customers", "total_conversations", "INTEGER DEFAULT 0"},
    {"customers", "satisfaction", "REAL"},
    {"customers", "notes", "TEXT"},
    {"customers", "remark_name", "TEXT"},
    {"customers", "entry_source_id", "TEXT"},
    {"customers", "updated_at", "INTEGER"},
    {"customers", "synced_at", "INTEGER"},
    {"customers", "is_deleted", "INTEGER DEFAULT 0"},
};

// `business_id` has no default because one constant would give every old task the same id.
// Existing rows start at NULL, and the backfill of `tasks` gives them their ids afterwards, so the
// column has to exist before that step runs.
inline constexpr ColumnDef kTasksColumns[] = {
    {"tasks", "business_id", "TEXT"},
    {"tasks", "customer_room_id", "TEXT"},
    {"tasks", "related_chat_room_id", "TEXT"},
    {"tasks", "last_message_raw", "TEXT"},
    {"tasks", "unread_count", "INTEGER DEFAULT 0"},
    {"tasks", "customer_name", "TEXT"},
    {"tasks", "customer_avatar", "TEXT"},
    {"tasks", "owner_id", "TEXT"},
    {"tasks", "owner_name", "TEXT"},
    {"tasks", "owner_avatar", "TEXT"},
    {"tasks", "updated_at", "INTEGER"},
    {"tasks", "synced_at", "INTEGER"},
    {"tasks", "is_deleted", "INTEGER DEFAULT 0"},
};

// `service_started_at` and `tenant_id` are also in `kEarlyColumns`; whichever list runs second
// finds them present, so both definitions have to stay equal. Old rooms count as read, since
// `is_read` defaults to 1 and `unread_count` to 0. `time` and `update_time` are TEXT, unlike the
// INTEGER `updated_at`: a number stored there becomes text and sorts as text, '1000' before '999'.
inline constexpr ColumnDef kChatRoomsColumns[] = {
    {"chat_rooms", "name", "TEXT NOT NULL DEFAULT ''"},
    {"chat_rooms", "contact_type", "TEXT"},
    {"chat_rooms", "avatar", "TEXT"},
    {"chat_rooms", "avatar_bg", "TEXT"},
    {"chat_rooms", "avatar_text", "TEXT"},
    {"chat_rooms", "customer_id", "TEXT"},
    {"chat_rooms", "owner_id", "TEXT"},
    {"chat_rooms", "tenant_id", "TEXT"},
    {"chat_rooms", "service_number_id", "TEXT"},
    {"chat_rooms", "last_message", "TEXT"},
    {"chat_rooms", "last_message_id", "TEXT"},
    {"chat_rooms", "time", "TEXT"},
    {"chat_rooms", "update_time", "TEXT"},
    {"chat_rooms", "status", "TEXT NOT NULL DEFAULT ''"},
    {"chat_rooms", "session_status", "TEXT"},
    {"chat_rooms", "session_id", "TEXT"},
    {"chat_rooms", "sponsor_id", "TEXT"},
    {"chat_rooms", "is_transfer", "INTEGER DEFAULT 0"},
    {"chat_rooms", "transfer_reason", "TEXT"},
    {"chat_rooms", "room_type", "TEXT NOT NULL DEFAULT ''"},
    {"chat_rooms", "unread_count", "INTEGER DEFAULT 0"},
    {"chat_rooms", "is_pinned", "INTEGER DEFAULT 0"},
    {"chat_rooms", "is_favorite", "INTEGER DEFAULT 0"},
    {"chat_rooms", "is_muted", "INTEGER DEFAULT 0"},
    {"chat_rooms", "is_read", "INTEGER DEFAULT 1"},
    {"chat_rooms", "has_draft", "INTEGER DEFAULT 0"},
    {"chat_rooms", "draft_text", "TEXT"},
    {"chat_rooms", "draft_updated_at", "INTEGER"},
    {"chat_rooms", "has_failed", "INTEGER DEFAULT 0"},
    {"chat_rooms", "is_vip", "INTEGER DEFAULT 0"},
    {"chat_rooms", "message_source", "TEXT"},
    {"chat_rooms", "secretary_name", "TEXT"},
    {"chat_rooms", "member_count", "INTEGER"},
    {"chat_rooms", "hidden_to_secretary", "INTEGER DEFAULT 0"},
    {"chat_rooms", "agent_id", "TEXT"},
    {"chat_rooms", "agent_name", "TEXT"},
    {"chat_rooms", "service_started_at", "INTEGER"},
    {"chat_rooms", "business_id", "TEXT"},
    {"chat_rooms", "parent_room_id", "TEXT"},
    {"chat_rooms", "merge_target_room_id", "TEXT"},
    {"chat_rooms", "task_info", "TEXT"},
    {"chat_rooms", "updated_at", "INTEGER"},
    {"chat_rooms", "synced_at", "INTEGER"},
    {"chat_rooms", "is_deleted", "INTEGER DEFAULT 0"},
};

// The phone columns are TEXT so that digits survive as written: under INTEGER affinity '0912'
// would be stored as 912. The `is_` flags default to 0, so a filter such as `is_deleted = 0` also
// finds contacts stored before the column existed; with NULL there it would skip them.
inline constexpr ColumnDef kContactsColumns[] = {
    {"contacts", "age", "INTEGER"},
    {"contacts", "gender", "TEXT"},
    {"contacts", "birthday", "INTEGER"},
    {"contacts", "phone", "TEXT"},
    {"contacts", "email", "TEXT"},
    {"contacts", "company", "TEXT"},
    {"contacts", "is_lumo_company", "INTEGER DEFAULT 0"},
    {"contacts", "company_address", "TEXT"},
    {"contacts", "company_phone", "TEXT"},
    {"contacts", "company_email", "TEXT"},
    {"contacts", "company_duty", "TEXT"},
    {"contacts", "company_department", "TEXT"},
    {"contacts", "parent_address_book_id", "TEXT"},
    {"contacts", "blood_type", "TEXT"},
    {"contacts", "marital_status", "TEXT"},
    {"contacts", "languages", "TEXT"},
    {"contacts", "interests", "TEXT"},
    {"contacts", "status", "TEXT"},
    {"contacts", "account_id", "TEXT"},
    {"contacts", "tenant_id", "TEXT"},
    {"contacts", "service_number_id", "TEXT"},
    {"contacts", "channel", "TEXT"},
    {"contacts", "is_join_lumo", "INTEGER DEFAULT 0"},
    {"contacts", "is_bind_lumo", "INTEGER DEFAULT 0"},
    {"contacts", "is_collect_info", "INTEGER DEFAULT 0"},
    {"contacts", "alias", "TEXT"},
    {"contacts", "description", "TEXT"},
    {"contacts", "business_card_id", "TEXT"},
    {"contacts", "open_id", "TEXT"},
    {"contacts", "avatar_id", "TEXT"},
    {"contacts", "is_favorite", "INTEGER DEFAULT 0"},
    {"contacts", "favorite_item", "TEXT"},
    {"contacts", "room_id", "TEXT"},
    {"contacts", "contact_type", "TEXT"},
    {"contacts", "updated_at", "INTEGER"},
    {"contacts", "synced_at", "INTEGER"},
    {"contacts", "is_deleted", "INTEGER DEFAULT 0"},
};

// Only `is_owner_stop` and `is_deleted` carry a default. `weight` and `member_count` read NULL in
// old rows, which SQLite sorts before every number in ascending order and which `member_count = 0`
// does not match.
inline constexpr ColumnDef kRoomsColumns[] = {
    {"rooms", "session_status", "TEXT"},
    {"rooms", "session_id", "TEXT"},
    {"rooms", "agent_id", "TEXT"},
    {"rooms", "is_owner_stop", "INTEGER DEFAULT 0"},
    {"rooms", "business_id", "TEXT"},
    {"rooms", "business_name", "TEXT"},
    {"rooms", "business_status", "TEXT"},
    {"rooms", "business_description", "TEXT"},
    {"rooms", "business_complete_time", "INTEGER"},
    {"rooms", "business_end_time", "INTEGER"},
    {"rooms", "main_room_id", "TEXT"},
    {"rooms", "weight", "INTEGER"},
    {"rooms", "member_count", "INTEGER"},
    {"rooms", "member_ids", "TEXT"},
    {"rooms", "contact_id", "TEXT"},
    {"rooms", "updated_at", "INTEGER"},
    {"rooms", "synced_at", "INTEGER"},
    {"rooms", "is_deleted", "INTEGER DEFAULT 0"},
};

// No column here has a default, not even `mute` and `top`. In rows older than the column they read
// NULL, so `mute = 0` misses those rows, while `COALESCE(mute, 0) = 0` finds them. The sequence
// columns behave alike: comparing NULL with a number is never true.
inline constexpr ColumnDef kRoomMembersColumns[] = {
    {"room_members", "open_id", "TEXT"},
    {"room_members", "room_type", "TEXT"},
    {"room_members", "account_id", "TEXT"},
    {"room_members", "tenant_id", "TEXT"},
    {"room_members", "status", "TEXT"},
    {"room_members", "privilege", "TEXT"},
    {"room_members", "last_received_sequence", "INTEGER"},
    {"room_members", "last_read_sequence", "INTEGER"},
    {"room_members", "first_sequence", "INTEGER"},
    {"room_members", "dfr_time", "INTEGER"},
    {"room_members", "mute", "INTEGER"},
    {"room_members", "top", "INTEGER"},
    {"room_members", "top_time", "INTEGER"},
    {"room_members", "main_room_id", "TEXT"},
    {"room_members", "service_number_id", "TEXT"},
    {"room_members", "contact_type", "TEXT"},
    {"room_members", "last_message", "TEXT"},
    {"room_members", "user_info_id", "TEXT"},
    {"room_members", "user_info_open_id", "TEXT"},
    {"room_members", "user_info_name", "TEXT"},
    {"room_members", "user_info_avatar_id", "TEXT"},
};

// `relation_id` is added as a plain nullable column, because SQLite cannot add a key column to an
// existing table. Old rows therefore hold NULL in it, and several of them can coexist even under a
// unique index, which treats NULLs as distinct. The contact and the relation each have their own
// pair of create and update times.
inline constexpr ColumnDef kLineGroupContactRelationsColumns[] = {
    {"line_group_contact_relations", "relation_id", "TEXT"},
    {"line_group_contact_relations", "tenant_id", "TEXT"},
    {"line_group_contact_relations", "line_group_room_id", "TEXT"},
    {"line_group_contact_relations", "service_room_id", "TEXT"},
    {"line_group_contact_relations", "scope_id", "TEXT"},
    {"line_group_contact_relations", "status", "TEXT"},
    {"line_group_contact_relations", "contact_type", "TEXT"},
    {"line_group_contact_relations", "name", "TEXT"},
    {"line_group_contact_relations", "alias", "TEXT"},
    {"line_group_contact_relations", "raw_name", "TEXT"},
    {"line_group_contact_relations", "source_contact_id", "TEXT"},
    {"line_group_contact_relations", "avatar_id", "TEXT"},
    {"line_group_contact_relations", "account_id", "TEXT"},
    {"line_group_contact_relations", "channel", "TEXT"},
    {"line_group_contact_relations", "contact_create_time", "INTEGER"},
    {"line_group_contact_relations", "contact_update_time", "INTEGER"},
    {"line_group_contact_relations", "relation_create_time", "INTEGER"},
    {"line_group_contact_relations", "relation_update_time", "INTEGER"},
    {"line_group_contact_relations", "updated_at", "INTEGER"},
};

// The two counters and `is_deleted` start at 0 in old messages, so `read_count + 1` works on them
// at once; on NULL the sum would stay NULL. `sequence` has no default: a condition such as
// `sequence > 5` leaves out messages that have none, and ordering by it ascending puts them first.
inline constexpr ColumnDef kMessagesColumns[] = {
    {"messages", "tenant_id", "TEXT"},
    {"messages", "sequence", "INTEGER"},
    {"messages", "reply_to_id", "TEXT"},
    {"messages", "thread_id", "TEXT"},
    {"messages", "source", "TEXT"},
    {"messages", "source_type", "TEXT"},
    {"messages", "source_room_id", "TEXT"},
    {"messages", "flags", "TEXT"},
    {"messages", "read_count", "INTEGER DEFAULT 0"},
    {"messages", "delivered_count", "INTEGER DEFAULT 0"},
    {"messages", "extra", "TEXT"},
    {"messages", "synced_at", "INTEGER"},
    {"messages", "is_deleted", "INTEGER DEFAULT 0"},
};

// The NOT NULL columns each carry a default, without which SQLite would refuse them in a table
// with rows. `updated_at` is the one whose default is an expression, so in a filled table it is
// added without NOT NULL and without the default; an insert into such a table that omits it stores
// NULL.
inline constexpr ColumnDef kAuthAccountsColumns[] = {
    {"auth_accounts", "name", "TEXT NOT NULL DEFAULT ''"},
    {"auth_accounts", "mobile", "TEXT"},
    {"auth_accounts", "email", "TEXT"},
    {"auth_accounts", "country_code", "TEXT"},
    {"auth_accounts", "login_type", "TEXT"},
    {"auth_accounts", "online_id", "TEXT"},
    {"auth_accounts", "person_room_id", "TEXT"},
    {"auth_accounts", "system_account_id", "TEXT"},
    {"auth_accounts", "login_status", "TEXT"},
    {"auth_accounts", "is_mute", "INTEGER NOT NULL DEFAULT 0"},
    {"auth_accounts", "account_type", "TEXT"},
    {"auth_accounts", "is_initial", "INTEGER NOT NULL DEFAULT 0"},
    {"auth_accounts", "updated_at", "INTEGER NOT NULL DEFAULT (strftime('%s', 'now') * 1000)"},
};

// `created_at` and `updated_at` default to the current time in milliseconds, in whole seconds:
// strftime gives text such as '1700000000', and the multiplication turns it into the number
// 1700000000000. In a table that already holds rows, a newly added `created_at` gets the time of
// the repair, not the label's real age. `create_time` and `update_time` are separate columns and
// stay NULL.
inline constexpr ColumnDef kLabelsColumns[] = {
    {"labels", "name", "TEXT NOT NULL DEFAULT ''"},
    {"labels", "tenant_id", "TEXT"},
    {"labels", "service_number_id", "TEXT"},
    {"labels", "description", "TEXT"},
    {"labels", "color", "TEXT"},
    {"labels", "status", "TEXT"},
    {"labels", "source_type", "TEXT"},
    {"labels", "label_type", "TEXT"},
    {"labels", "owner_id", "TEXT"},
    {"labels", "is_readonly", "INTEGER DEFAULT 0"},
    {"labels", "vccid", "TEXT"},
    {"labels", "create_time", "INTEGER"},
    {"labels", "update_time", "INTEGER"},
    {"labels", "refresh_time", "INTEGER"},
    {"labels", "created_at", "INTEGER NOT NULL DEFAULT (strftime('%s', 'now') * 1000)"},
    {"labels", "updated_at", "INTEGER NOT NULL DEFAULT (strftime('%s', 'now') * 1000)"},
    {"labels", "synced_at", "INTEGER"},
};

// `update_time` is added empty, and the backfill then sets it to the current time where it is
// missing. `updated_at` is a different column, which that backfill does not stand in for.
inline constexpr ColumnDef kContactLabelsColumns[] = {
    {"contact_labels", "tenant_id", "TEXT"},      {"contact_labels", "service_number_id", "TEXT"},
    {"contact_labels", "status", "TEXT"},         {"contact_labels", "create_time", "INTEGER"},
    {"contact_labels", "update_time", "INTEGER"}, {"contact_labels", "updated_at", "INTEGER"},
    {"contact_labels", "synced_at", "INTEGER"},
};

// `tenant_id` is the only NOT NULL column here. Its constant default lets SQLite add it to a table
// with rows, but it does not tell which tenant an old row belongs to.
inline constexpr ColumnDef kTenantMembersColumns[] = {
    {"tenant_members", "tenant_id", "TEXT NOT NULL DEFAULT ''"},
    {"tenant_members", "service_number_id", "TEXT"},
    {"tenant_members", "name", "TEXT"},
    {"tenant_members", "avatar_id", "TEXT"},
    {"tenant_members", "status", "TEXT"},
    {"tenant_members", "type", "TEXT"},
    {"tenant_members", "update_time", "INTEGER"},
};

// Members stored before this column existed read NULL, so code reading `member_status` has to
// accept a missing status.
inline constexpr ColumnDef kTaskMembersColumns[] = {
    {"task_members", "member_status", "TEXT"},
};

// Both columns are NULL in older messages; a reader has to treat a missing `message_type` as
// possible and must not parse `attachment_json` without checking for NULL.
inline constexpr ColumnDef kTaskMessagesColumns[] = {
    {"task_messages", "message_type", "TEXT"},
    {"task_messages", "attachment_json", "TEXT"},
};

// A session saved before these columns existed keeps its row and reads NULL for both, so it has no
// current tenant until one is written.
inline constexpr ColumnDef kAuthSessionsColumns[] = {
    {"auth_sessions", "current_tenant_id", "TEXT"},
    {"auth_sessions", "current_tenant_info", "TEXT"},
};

}  // namespace columns
}  // namespace lumo::db
