/*
 * Weighs a request's conditional fields against a file's validators, leaving the syntax of tags to
 * EntityTag and that of dates to HttpDate.
 */
#include "serving/conditional_request.h"

#include <algorithm>

#include "base/text.h"
#include "serving/http_date.h"

namespace vellmar::store {

bool ConditionalRequest::NotModified(const FileValidators& file) const {
  if (IfNoneMatch) {
    if (Trim(*IfNoneMatch) == "*") return true;
    std::optional<std::vector<EntityTag>> tags = EntityTag::ParseList(*IfNoneMatch);
    // A list that does not parse gives false at once; If-Modified-Since is not consulted in its
    // place.
    return tags &&
           std::any_of(tags->begin(), tags->end(), [&](const EntityTag& tag) { return tag.WeakMatch(file.ETag); });
  }
  if (!IfModifiedSince) return false;
  std::optional<std::chrono::sys_seconds> since = HttpDate::Parse(*IfModifiedSince);
  return since && file.LastModified <= *since;
}

bool ConditionalRequest::RangeApplies(const FileValidators& file) const {
  if (!IfRange) return true;
  std::string_view value = Trim(*IfRange);
  // A tag starts with a quote or W/ and an HTTP date with neither, so the first characters tell
  // which one the client sent.
  if (value.starts_with('"') || value.starts_with("W/")) {
    std::optional<EntityTag> tag = EntityTag::Parse(value);
    return tag && tag->StrongMatch(file.ETag);
  }
  // Only the exact text that Last-Modified carries matches, so no other spelling of the date is read.
  return file.LastModifiedStrong && value == HttpDate::Format(file.LastModified);
}

}  // namespace vellmar::store
