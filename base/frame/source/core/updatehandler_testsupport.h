// Test helpers for the update handler: a watched object that counts its
// onChangeDone calls and a dependent that logs its updates.
#pragma once

#include "core/updatehandler.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace uhtest
{

struct Watched : FObject
{
	std::vector<int32> changesDone;
	void onChangeDone (int32 message) override { changesDone.push_back (message); }
};

// Logs "name:message" to a shared log; runs an optional action in its update.
struct Recorder : FObject
{
	std::string name;
	std::vector<std::string>* log;
	std::function<void ()> action;
	std::mutex* logLock = nullptr;

	Recorder (std::string n, std::vector<std::string>& l) : name (std::move (n)), log (&l) {}
	void update (FUnknown*, int32 message) override
	{
		{
			std::unique_lock<std::mutex> hold;
			if (logLock)
				hold = std::unique_lock<std::mutex> (*logLock);
			log->push_back (name + ":" + std::to_string (message));
		}
		if (action)
			action ();
	}
};

} // namespace uhtest
