/* Compiled as C99 with -pedantic-errors: kez/link_block.h must stay plain C. */
#include "header_facts_c.h"

#include "kez/link_block.h"

/* The # operator spells the argument and adjacent literals join, so FIELD(chatBusy) is named
   "offset of chatBusy". The cast brings offsetof's size_t to the one type all facts share. */
#define FIELD(member) {"offset of " #member, (long long)offsetof(LinkBlock, member)}
/* The name keeps the macro's own spelling, since # stops its argument from being expanded; the
   second use is expanded to the value. */
#define VALUE(macro) {#macro, (long long)(macro)}

/* Static initializers must be constant in C, so a macro that needed run-time evaluation would not
   compile here. The null pointer under sizeof is never dereferenced, as sizeof does not evaluate
   it. */
static const HeaderFact facts[] = {
    FIELD(playerListBusy),
    FIELD(playerListText),
    FIELD(messageBusy),
    FIELD(messageText),
    FIELD(tagsBusy),
    FIELD(tagRecords),
    FIELD(unused),
    FIELD(chatBusy),
    FIELD(chatLines),
    FIELD(typingVisibleStart),
    FIELD(typingPrefix),
    FIELD(typedText),
    {"size of LinkBlock", (long long)sizeof(LinkBlock)},
    {"size of TagRecord", (long long)sizeof(TagRecord)},
    {"offset of TagRecord.name", (long long)offsetof(TagRecord, name)},
    {"size of a chat line", (long long)sizeof(((LinkBlock*)0)->chatLines[0])},
    VALUE(KEZ_TYPED_LINE_MESSAGE),
    VALUE(KEZ_TYPED_LINE_WPARAM),
    VALUE(KEZ_TYPED_LINE_LPARAM_EMPTY),
    VALUE(KEZ_TYPED_LINE_LPARAM_MAX),
    VALUE(KEZ_LINK_BLOCK_SIZE),
    VALUE(KEZ_CHAT_LINE_COUNT),
    VALUE(KEZ_CHAT_LINE_SIZE),
    VALUE(KEZ_TAG_RECORD_COUNT),
    VALUE(KEZ_TYPING_LINE_OFFSET),
    VALUE(KEZ_TYPING_LINE_SIZE),
    VALUE(KEZ_TYPING_LINE_MAX_LENGTH),
    VALUE(KEZ_TYPED_TEXT_MAX_LENGTH),
    VALUE(KEZ_BUSY),
    VALUE(KEZ_FREE),
    VALUE(KEZ_TAG_LIST_END),
    VALUE(KEZ_TAG_FIRST_ROW),
    VALUE(KEZ_TAG_LAST_ROW),
    VALUE(KEZ_MESSAGE_REFLOW),
    VALUE(KEZ_MESSAGE_REFLOW_MAX_LENGTH),
    VALUE(KEZ_TEXT_COLOUR),
    VALUE(KEZ_TEXT_TAB_STOP),
};

/* Writes count unconditionally, so it must not be null; the number follows the table as rows are
   added. */
const HeaderFact* HeaderFactsSeenFromC(size_t* count) {
  *count = sizeof facts / sizeof facts[0];
  /* Static storage: the pointer stays valid and is not the caller's to free. */
  return facts;
}

const char* MappingNameSeenFromC(void) { return KEZ_LINK_MAPPING_NAME; }
const char* WindowTitleSeenFromC(void) { return KEZ_CLIENT_WINDOW_TITLE; }

size_t PutColourFromC(char* text, size_t size, size_t at, uint32_t argb) {
  return kez_put_colour(text, size, at, argb);
}

size_t TextLengthFromC(const char* text, size_t size) { return kez_text_length(text, size); }
