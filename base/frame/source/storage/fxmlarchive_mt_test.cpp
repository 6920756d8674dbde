#include "storage/fxmlarchive.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Writers on several threads share the process-wide pool of line buffers;
// every thread's documents come out whole and alike.
TEST (FXmlArchiveMt, WritersOnSeveralThreadsShareTheLineBuffers)
{
	std::vector<std::string> documents (4);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back ([&documents, t] {
			// Each thread writes its own copy: sets are one thread at a time.
			auto own = IPtr<FAttributes>::adopt (new FAttributes);
			own->setInt ("a", 1);
			own->setText16 ("t", u"text");
			for (int i = 0; i < 200; i++)
			{
				auto* stream = new FMemoryStream;
				{
					FXmlArchive archive (stream, FXmlArchive::kWrite);
					EXPECT_TRUE (archive.writeSet ("Doc", *own));
				}
				std::string bytes (reinterpret_cast<const char*> (stream->getData ()), (size_t)stream->getSize ());
				if (i > 0)
				{
					EXPECT_EQ (bytes, documents[(size_t)t]);
				}
				documents[(size_t)t] = bytes;
				stream->release ();
			}
		});
	for (auto& thread : threads)
		thread.join ();
	for (const std::string& document : documents)
		EXPECT_EQ (document, documents[0]);
	EXPECT_NE (documents[0].find ("<string name=\"t\" value=\"text\" wide=\"true\"/>"), std::string::npos);
}
