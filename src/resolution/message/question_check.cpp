/*
 * Compares an answer's question section with the query, checking the count, then the type, then
 * the name. It fails on the first difference with a message that names it.
 */
#include "resolution/message/question_check.h"

#include <fmt/format.h>

#include "base/quote.h"

namespace kelvaro {

namespace {

constexpr std::string_view badQuestion = "bad question section";

// Takes ownership of a text that ldns allocated so it is freed on return; a null text gives an
// empty string.
std::string ownedText(char* text) {
  const ldnsText owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace

Result<void> checkQuestion(const ldns_pkt& answer, const dnsQuery& query) {
  const ldns_rr_list* questions = ldns_pkt_question(&answer);
  const auto count = questions == nullptr ? 0 : ldns_rr_list_rr_count(questions);
  if (count != 1)
    return fail(fmt::format("{}: only 1 question allowed; got {}", badQuestion, count));

  const ldns_rr* question = ldns_rr_list_rr(questions, 0);
  const auto type = ldns_rr_get_type(question);
  if (type != query.Type) {
    // ldns names the types it knows and writes TYPEnnn for the others.
    return fail(
        fmt::format("{}: mismatched type {}", badQuestion, ownedText(ldns_rr_type2str(type))));
  }
  const ldns_rdf* owner = ldns_rr_owner(question);
  // The query's name is parsed into wire form for ldns_dname_compare. A name that fails to parse
  // gives null and counts as a mismatch.
  const ldnsRdf asked(ldns_dname_new_frm_str(query.Name.c_str()));
  if (owner == nullptr || !asked || ldns_dname_compare(owner, asked.get()) != 0) {
    const auto name = owner == nullptr ? std::string() : ownedText(ldns_rdf2str(owner));
    return fail(fmt::format("{}: mismatched name {}", badQuestion, kelvaro::quoted(name)));
  }
  return {};
}

}  // namespace kelvaro
