// Texts that carry bytes: Base64 (credentials of web requests), hexadecimal
// key texts, and "file:" URLs handed to the file system's module face.
//
// Input: one mode byte (0 Base64, 1 hexadecimal key, 2 file URL), then the
// text's bytes (8-bit for Base64, UTF-8 otherwise).
#include "fuzztarget.h"

#include "core/fstring.h"
#include "core/nativetext.h"
#include "objects/base64.h"
#include "objects/fencryptionkey.h"
#include "storage/filesystemservices.h"

namespace keytext_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte () % 3;
	vdfuzz::Bytes bytes = input.rest ();
	String text ((const char8*)bytes.data (), (int32)bytes.size (), false);
	if (mode == 0)
	{
		String decoded (text);
		if (decodeBase64 (decoded))
		{
			// What decodes encodes again (up to its first zero byte).
			String again (decoded);
			encodeBase64 (again);
		}
		char8* buffer = base64BufferSize (text.text8 (), false);
		freeBase64Buffer (buffer);
	}
	else if (mode == 1)
	{
		text.toWideString (65001);
		FEncryptionKey key;
		if (key.fromHexString (text.text16 ()))
		{
			String hex;
			key.toHexString (hex);
		}
	}
	else
	{
		text.toWideString (65001);
		String path;
		NativeFileSystemFace::fileUrlPath (text, path);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto add = [&seeds] (uint8_t mode, String& text)
	{
		text.toMultiByte (65001);
		vdfuzz::Bytes seed {mode};
		seed.insert (seed.end (), text.text8 (), text.text8 () + text.length ());
		seeds.push_back (seed);
	};
	for (const char8* plain : {"user:password", "ab", "a", "\xC3\xA9t\xC3\xA9"})
	{
		String text (plain);
		encodeBase64 (text);
		add (0, text);
	}
	FEncryptionKey key;
	key.generate (32);
	String hex;
	key.toHexString (hex);
	add (1, hex);
	for (const char8* native : {"/home/user/Takes/take 1.wav", "/caf\xC3\xA9/a,b"})
	{
		String url (fileUrlOfNativePath (native).c_str ());
		add (2, url);
	}
}

} // namespace keytext_fuzz

VD_FUZZ_TARGET (keytext, keytext_fuzz::fuzzOne, keytext_fuzz::writeSeeds)
