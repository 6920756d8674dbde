// The authoring-host parser plug-in: crafted documents through its
// parseString and parseByteArray handlers on the stand-in host, then every
// way a script reads the result (both list shapes, the error text, the
// property references of the root and its first children, makeSubList).
//
// Input: one mode byte (bit 0 parseByteArray, else parseString; bits 1 to 3
// a declaration put in front: none, UTF-8, ISO-8859-1, Shift_JIS, EUC-KR,
// x-mac-roman, UTF-16, X-LINGO-STRING; bit 4 whitespace kept; bit 5
// parseURL instead, from a file read in pieces of 1, 51, 101 or 151 bytes
// by bits 6 and 7), then the document.
#include "fuzztarget.h"

#include "xtras/parslow/xtra.h"
#include "xtras/testhost/testhost.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace parslowdocument_fuzz {

using namespace moa;

const char* const kDeclared[] = {nullptr, "UTF-8", "ISO-8859-1", "Shift_JIS", "EUC-KR", "x-mac-roman", "UTF-16", "X-LINGO-STRING"};

void readReference (testhost::Host& host, IMoaMmPropertyReference* reference, int depth)
{
	for (const char* name : {"type", "name", "text"})
	{
		MoaMmValue out;
		reference->getProperty (host.intern (name), 0, nullptr, &out);
		host.release (out);
	}
	MoaLong count = 0;
	reference->countOf (host.intern ("attributeName"), &count);
	MoaMmValue range[2] = {host.integer (1), host.integer (count)};
	MoaMmValue out;
	reference->getProperty (host.intern ("attributeValue"), 2, range, &out);
	host.release (out);
	MoaMmCallInfo info;
	info.selector = host.intern ("makeSubList");
	reference->callMethod (&info);
	host.release (info.result);
	reference->countOf (host.intern ("child"), &count);
	for (MoaLong i = 1; i <= count && i <= 3 && depth < 3; i++)
	{
		MoaMmValue index = host.integer (i);
		MoaMmValue child;
		if (reference->itemAt (host.intern ("child"), 1, &index, &child) == kNoErr)
			if (IMoaMmPropertyReference* r = host.referenceOf (child))
				readReference (host, r, depth + 1);
		host.release (child);
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	std::string text;
	if (const char* declared = kDeclared[(mode >> 1) & 7])
		text = std::string ("<?xml version=\"1.0\" encoding=\"") + declared + "\"?>";
	text.append (body.begin (), body.end ());

	testhost::Host host;
	parslow::ParslowXtra* xtra = nullptr;
	if (parslow::ParslowXtra::create (host.callback (), host.memory (), &xtra) != kNoErr)
		return 0;
	IMoaMmXScript* script = nullptr;
	xtra->queryInterface (&ids::scriptInterface, reinterpret_cast<void**> (&script));
	MoaMmValue result;
	if (mode & 16)
		testhost::callHandler (script, 4, {host.integer (0)}, &result);
	if (mode & 32)
	{
		char name[] = "/tmp/parslowfuzz-XXXXXX";
		int fd = mkstemp (name);
		if (fd >= 0)
		{
			close (fd);
			std::ofstream (name, std::ios::binary) << text;
			host.setStreamChunk (1 + (mode >> 6) * 50);
			MoaMmValue location = host.string (name);
			testhost::callHandler (script, 2, {location}, &result);
			host.release (location);
			for (size_t i = 0; i <= text.size () + 2 && host.registeredClients () > 0; i++)
				host.idle ();
			std::remove (name);
		}
	}
	else
	{
		MoaMmValue argument = (mode & 1) ? host.byteArray (text) : host.string (text.c_str ());
		testhost::callHandler (script, (mode & 1) ? 8 : 1, {argument}, &result);
		host.release (argument);
	}
	for (MoaLong handler : {3, 5, 6, 7})
	{
		testhost::callHandler (script, handler, {}, &result);
		host.release (result);
	}
	IMoaMmPropertyReference* root = nullptr;
	if (xtra->queryInterface (&ids::propertyReference, reinterpret_cast<void**> (&root)) == kNoErr)
	{
		readReference (host, root, 0);
		root->release ();
	}
	script->release ();
	xtra->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// Documents the plug-in's scripts hand it, in the forms each handler reads.
	const std::string documents[] = {
	    "<?pi data?><a x=\"1\" y=\"two\">hi<b/>there &amp; back<c>\n</c></a>",
	    "<!DOCTYPE a [<!ENTITY e \"entity\">]><a>&e;<![CDATA[<raw>]]><!-- note --></a>",
	    "<a>\xc3\xa9\xe6\x97\xa5</a>",
	    "<a>\x8e\x8f</a>",
	    "<\x93\xfa \x96\x7b=\"\x8c\xea\">\x83\x65</\x93\xfa>",
	    "<a><b>unclosed",
	};
	for (uint8_t mode : {0, 1, 2 | 1, 4, 6, 8, 10, 12, 14, 16, 17, 32, 32 | 64 | 4, 32 | 128 | 6, 32 | 192 | 16})
		for (const std::string& d : documents)
		{
			vdfuzz::Bytes seed {mode};
			seed.insert (seed.end (), d.begin (), d.end ());
			seeds.push_back (seed);
		}
}

} // namespace parslowdocument_fuzz

VD_FUZZ_TARGET (parslowdocument, parslowdocument_fuzz::fuzzOne, parslowdocument_fuzz::writeSeeds)
