#include "core/wideliteralcache.h"

#include "core/flock.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

struct WideLiteralCache::Maps
{
	FLock lock {"WideLiteralCache"};
	std::map<const char8*, char16*> literals;
	std::map<char8, char16> chars;

	~Maps ()
	{
		for (auto& entry : literals)
			std::free (entry.second);
	}
};

namespace {

WideLiteralCache* theCache = nullptr;

char16* copyLiteral (const char8* literal)
{
	size_t n = std::strlen (literal);
	char16* copy = (char16*)std::malloc ((n + 1) * sizeof (char16));
	if (!copy)
		throw std::bad_alloc ();
	// The system's literals are ASCII: each byte becomes the unit of the same
	// value (bytes from 0x80 on keep their Latin-1 meaning).
	for (size_t i = 0; i < n; i++)
		copy[i] = (char16)(uint8)literal[i];
	copy[n] = 0;
	return copy;
}

} // namespace

WideLiteralCache& WideLiteralCache::instance ()
{
	// One-time initialisation that is safe when first calls race.
	static WideLiteralCache* cache = [] {
		theCache = new WideLiteralCache;
		theCache->maps = new Maps;
		std::atexit (&WideLiteralCache::freeAtExit);
		return theCache;
	}();
	return *cache;
}

void WideLiteralCache::freeAtExit ()
{
	Maps* maps = theCache->maps;
	theCache->maps = nullptr;
	delete maps;
}

const char16* WideLiteralCache::widen (const char8* literal)
{
	if (!literal)
		return nullptr;
	if (!maps)
		return copyLiteral (literal); // after the exit clean-up: a copy that is never freed
	FGuard guard (maps->lock);
	auto found = maps->literals.find (literal);
	if (found != maps->literals.end ())
		return found->second;
	char16* copy = copyLiteral (literal);
	maps->literals.emplace (literal, copy);
	return copy;
}

char16 WideLiteralCache::widenChar (char8 c)
{
	if (!maps)
		return (char16)(uint8)c;
	FGuard guard (maps->lock);
	return maps->chars.emplace (c, (char16)(uint8)c).first->second;
}

int32 WideLiteralCache::countWidenedChars ()
{
	if (!maps)
		return 0;
	FGuard guard (maps->lock);
	return (int32)maps->chars.size ();
}
