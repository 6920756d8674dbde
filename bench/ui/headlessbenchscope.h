// Private system folders and a controller for benchmarks that open windows
// of the headless platform; everything is put back and removed at the end.
#pragma once

#include "storage/sysfolders.h"
#include "ui/app/ucontroller.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

struct HeadlessBenchScope
{
	std::string folder;
	std::unique_ptr<UController> controller;

	HeadlessBenchScope ()
	{
		char pattern[] = "/tmp/vdbench-XXXXXX";
		folder = mkdtemp (pattern);
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, folder.c_str ());
		controller = std::make_unique<UController> (1);
	}
	~HeadlessBenchScope ()
	{
		controller.reset ();
		for (int32 kind = 0; kind < SysFolders::kNumKinds; kind++)
			SysFolders::setOverride ((SysFolders::Kind)kind, nullptr);
		std::error_code error;
		std::filesystem::remove_all (folder, error);
	}
	HeadlessBenchScope (const HeadlessBenchScope&) = delete;
	HeadlessBenchScope& operator= (const HeadlessBenchScope&) = delete;
};
