/*
 * Keeps two function-local statics, built on first use: a set of spent keys and a queue of texts.
 */
#include "model/root/mloadmessages.h"

#include <set>

namespace
{

std::set<std::string>& keys ()
{
	static std::set<std::string> spent;
	return spent;
}

std::vector<std::u16string>& texts ()
{
	static std::vector<std::u16string> queued;
	return queued;
}

} // namespace

bool MLoadMessages::add (const char8* key, const char16* text)
{
	// Null is tested before the insert, since a std::string cannot be built from it.
	if (!key || !text || !keys ().insert (key).second)
		return false;
	texts ().emplace_back (text);
	return true;
}

std::vector<std::u16string> MLoadMessages::take ()
{
	std::vector<std::u16string> out;
	out.swap (texts ());
	return out;
}

void MLoadMessages::reset ()
{
	keys ().clear ();
	texts ().clear ();
}
