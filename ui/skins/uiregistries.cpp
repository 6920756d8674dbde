/*
 * Keeps three lists of name and target pairs, for control factories, view factories and schemes,
 * behind the plain functions that modules and the skin code call. The templates pick a list by the
 * type of its target, so the two factory aliases must stay different types or their names would
 * mix. Adding appends and looking up scans from the front, and together these decide which of
 * several equal names answers.
 */
#include "ui/skins/uiregistries.h"

#include "ui/graphics/uscheme.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

template <class Target>
struct NamedRecord
{
	std::string name;
	Target target;
};

// Kept to the process's end: a scheme that a process-wide singleton holds
// forgets itself while the singletons are released at exit, after a
// function's static list would already be destroyed.
template <class Target>
std::vector<NamedRecord<Target>>& records ()
{
	// Made at the first call, so a static initializer in another source file can register before
	// this file's own statics are set up.
	static auto* list = new std::vector<NamedRecord<Target>>;
	return *list;
}

template <class Target>
bool appendRecord (const char8* name, Target target)
{
	if (!name)
		return false;
	records<Target> ().push_back ({name, target});
	return true;
}

// The pointer leads into the vector and holds until the next registration or removal; the callers
// here read the target at once.
template <class Target>
const NamedRecord<Target>* firstRecord (const char8* name)
{
	if (!name)
		return nullptr;
	for (const NamedRecord<Target>& record : records<Target> ())
		if (record.name == name)
			return &record;
	return nullptr;
}

template <class Target>
bool removeRecords (const char8* name)
{
	return name && std::erase_if (records<Target> (), [name] (const NamedRecord<Target>& record) {
		       return record.name == name;
	       }) > 0;
}

} // namespace

bool unregisterControlClass (const char8* name) { return removeRecords<UControlFactory> (name); }
bool unregisterViewClass (const char8* name) { return removeRecords<UViewFactory> (name); }
bool registerControlClass (const char8* name, UControlFactory factory) { return appendRecord (name, factory); }
bool registerViewClass (const char8* name, UViewFactory factory) { return appendRecord (name, factory); }
bool registerScheme (const char8* name, UScheme* scheme) { return appendRecord (name, scheme); }

// Matches by pointer, not by name: a scheme registered under two names loses both records, and
// another scheme of the same name stays.
void forgetScheme (UScheme* scheme)
{
	auto& list = records<UScheme*> ();
	std::erase_if (list, [scheme] (const NamedRecord<UScheme*>& record) { return record.target == scheme; });
}

UControlFactory findControlClass (const char8* name)
{
	auto* record = firstRecord<UControlFactory> (name);
	return record ? record->target : nullptr;
}

UViewFactory findViewClass (const char8* name)
{
	auto* record = firstRecord<UViewFactory> (name);
	return record ? record->target : nullptr;
}

UScheme* findRegisteredScheme (const char8* name)
{
	auto* record = firstRecord<UScheme*> (name);
	return record ? record->target : nullptr;
}

bool isControlClassRegistered (const char8* name) { return firstRecord<UControlFactory> (name) != nullptr; }
bool isViewClassRegistered (const char8* name) { return firstRecord<UViewFactory> (name) != nullptr; }
bool isSchemeRegistered (const char8* name) { return firstRecord<UScheme*> (name) != nullptr; }

int32 schemeSizeIndex (const char8* name)
{
	return UScheme::findSizeIndex (name);
}
