// Test helpers of the commands: a fresh command manager installed as the
// process-wide one (and the dispatcher) for the scope, and a receiver that
// records the actions it is offered and answers as told.
#pragma once

#include "core/fmessage.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"

#include <string>
#include <vector>

namespace commandtest {

class ManagerScope
{
public:
	ManagerScope () : previous (GCommandManager::setInstance (&manager)) {}
	~ManagerScope () { GCommandManager::setInstance (previous); }
	GCommandManager manager;

private:
	GCommandManager* previous;
};

/** Answers "Interpret" and "CanInterpret" with its answers and logs
 * "<who>:<I|C>:<category>/<name>". */
struct Receiver : CmObject
{
	std::vector<std::string>* log;
	std::string who;
	int32 interpretAnswer = 1;
	int32 canAnswer = 1;
	int64 lastKey = 0;

	Receiver (std::vector<std::string>* theLog, const char* theWho) : log (theLog), who (theWho) {}

	int32 handleMessage (FMessage* message) override
	{
		bool check = message->hasId ("CanInterpret");
		if (!check && !message->hasId ("Interpret"))
			return 0;
		auto* action = static_cast<GAction*> (message->getCmObject ("Action", "GAction"));
		if (!action)
			return 0;
		lastKey = action->getKeyCommand ();
		if (log)
			log->push_back (who + (check ? ":C:" : ":I:") + action->getCategory ().text8 () + "/" +
			                action->getName ().text8 ());
		return check ? canAnswer : interpretAnswer;
	}
};

} // namespace commandtest
