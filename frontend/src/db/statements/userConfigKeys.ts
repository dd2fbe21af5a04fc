// Keys of the account database's `user_config` rows that more than one statement module reads.

/** The row naming the account signed in last. */
export const CURRENT_USER_KEY = 'current_user_id';
