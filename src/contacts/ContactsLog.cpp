/*
 * Defines the logging category used by the address book code.
 */
#include "contacts/ContactsLog.h"

Q_LOGGING_CATEGORY(lcContacts, "vorlo.contacts")
