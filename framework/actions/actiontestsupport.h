// Test helpers of the actions: a target that logs what is asked of it and
// fails, stays silent or merges as told.
#pragma once

#include "framework/actions/gaction.h"

#include <string>
#include <vector>

namespace actiontest {

/** Logs "<name>.<op>" for do, undo, redo, merge and unmerge into a shared
 * log. mergeKey: targets of the same non-empty key merge. */
struct LogTarget : GActionTarget
{
	std::vector<std::string>* log;
	std::string name;
	bool failDo = false, failUndo = false, failRedo = false, silent = false;
	std::string mergeKey;
	std::u16string description;
	int32 merged = 0;

	LogTarget (std::vector<std::string>* theLog, const char* theName) : log (theLog), name (theName) {}

	bool note (const char* op, bool ok)
	{
		if (log)
			log->push_back (name + "." + op);
		return ok;
	}
	bool doIt () override
	{
		if (silent)
			setState (GActionState::kSilent);
		return note ("do", !failDo);
	}
	bool undoIt () override { return note ("undo", !failUndo); }
	bool redoIt () override { return note ("redo", !failRedo); }
	bool mergeWith (IActionTarget* next) override
	{
		auto* other = static_cast<LogTarget*> (next);
		bool ok = !mergeKey.empty () && other->mergeKey == mergeKey;
		if (ok)
			merged++;
		return note ("merge", ok);
	}
	void unmerge (IActionTarget* next) override
	{
		merged--;
		note ("unmerge", true);
	}
	bool getDescription (String& out) override
	{
		if (description.empty ())
			return false;
		out.assign (description.c_str ());
		return true;
	}
};

/** A new action with new targets of the given names (their reference passes
 * to the action). */
inline GAction* makeAction (std::vector<std::string>* log, std::initializer_list<const char*> names,
                            const char* mergeKey = "", const char8* category = nullptr, const char8* name = nullptr)
{
	auto* action = new GAction (category, name);
	for (const char* targetName : names)
	{
		auto* target = new LogTarget (log, targetName);
		target->mergeKey = mergeKey;
		action->addTarget (target, false);
	}
	return action;
}

/** The reference count of an object (read by one add and release). */
inline int32 refsOf (FObject* object)
{
	object->addRef ();
	return (int32)object->release ();
}

inline LogTarget* targetOf (GAction& action, int32 index)
{
	return static_cast<LogTarget*> (action.getTarget (index));
}

} // namespace actiontest
