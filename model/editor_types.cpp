/*
 * Builds the editors' working copies, either as a fresh record stamped with today or as a copy of
 * a registry record. The copy carries over the record's fields, memberships and expiry options.
 * For an existing account, loaded keeps a shared snapshot of the source and old_name keeps its
 * name, so later writing can tell what changed. Memberships are inserted one by one through
 * insert_group_to_user and insert_user_to_group, not copied as a whole.
 */
#include "model/editor_types.h"

#include "model/day_number.h"

user_editor_ptr user_editor_type_new(const user_type *source)
{
    // One reading of the clock serves the record and the expiry fields, so
    // both agree even across midnight.
    const int32_t today = today_day_number();
    const civil_date today_date = civil_from_day_number(today);

    auto copy = std::make_unique<user_editor_type>();
    copy->user = user_type_new();
    copy->user->last_update = today;
    // Only a new account gets its own group by default.
    copy->auto_group = source ? 0 : 1;
    // The expiry date starts at today, so turning expiry on without picking a date gives today; an
    // existing expiry overwrites it below.
    copy->expire_year = today_date.year;
    copy->expire_month = today_date.month;
    copy->expire_day = today_date.day;
    copy->group_type_name = "Normal User Group";
    // A new account stops here, with loaded and old_name left null and manually_uid at 0.
    if (!source) return copy;

    user_type &user = *copy->user;
    // The snapshot is taken from the source before any edit, so writing can compare against the
    // record as loaded.
    copy->loaded = std::make_shared<const user_type>(*source);
    copy->manually_uid = 1;
    user.name = source->name;
    copy->old_name = source->name;
    user.full_name = source->full_name;
    user.home_directory = source->home_directory;
    user.shell = source->shell;
    user.uid = source->uid;
    user.gid = source->gid;
    user.primary_group = source->primary_group;
    user.last_update = source->last_update;

    // The stored hash is never put in the editor; only the mask shows that a password exists, and
    // password stays null otherwise.
    if (source->has_passwd) copy->password = password_mask;
    user.has_passwd = source->has_passwd;

    user.may_update_days = source->may_update_days;
    user.must_update_days = source->must_update_days;
    user.warning_expire_days = source->warning_expire_days;
    user.passwd_expire_days = source->passwd_expire_days;
    user.account_disable_date = source->account_disable_date;
    user.account_lock = source->account_lock;

    for (const member_name group : source->groups) {
        // Membership in "root" alone marks the account as an administrator.
        if (group == "root") copy->is_administrator = 1;
        insert_group_to_user(&user, group.c_str());
    }

    copy->last_update_text = format_day_number(source->last_update);
    // A minimum of 0 days counts as password ageing switched off.
    copy->enable_passwd_expire = source->may_update_days > 0 ? 1 : 0;
    // Day 0 is an expiry too (1970-01-01): "chage -E 0" is a common way to
    // disable an account, and reading it as "no expiry" would open the
    // account again on the next change to it.
    copy->enable_expire = source->account_disable_date >= 0 ? 1 : 0;
    if (copy->enable_expire) {
        const civil_date expiry = civil_from_day_number(source->account_disable_date);
        copy->expire_year = expiry.year;
        copy->expire_month = expiry.month;
        copy->expire_day = expiry.day;
    }
    return copy;
}

group_editor_ptr group_editor_type_new(const group_type *source)
{
    auto copy = std::make_unique<group_editor_type>();
    copy->group = group_type_new();
    if (!source) return copy;

    copy->loaded = std::make_shared<const group_type>(*source);
    copy->manually_gid = 1;
    copy->group->gid = source->gid;
    copy->group->name = source->name;
    copy->old_name = source->name;
    // Each member goes through insert_user_to_group, so names are added under that function's
    // rules, not copied wholesale.
    for (const member_name member : source->users) insert_user_to_group(copy->group.get(), member.c_str());
    return copy;
}
