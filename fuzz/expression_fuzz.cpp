// Expressions from parameter files: the text is parsed into a tree, the tree
// and a clone of it are evaluated and printed.
//
// Input: the expression's bytes.
#include "fuzzobjects.h"

#include "core/fstring.h"
#include "objects/cmvariant.h"

#include <memory>
#include <string>

namespace expression_fuzz {

void printTree (const FExpressionNode<CmVariant>* node, int depth)
{
	// A missing child ends the recursion. The depth limit bounds stack use on deeply nested input:
	// with the root at 0, nodes down to depth 300 are printed and deeper ones skipped.
	if (!node || depth > 300)
		return;
	String text;
	node->toString (text);
	printTree (node->getLeft (), depth + 1);
	printTree (node->getRight (), depth + 1);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	// The parser gets a pointer without a length, so this copy supplies the terminating zero that
	// the raw input lacks.
	std::string text (reinterpret_cast<const char*> (data), size);
	CmVariantExprParser parser;
	const char* cursor = text.c_str ();
	std::unique_ptr<FExpressionNode<CmVariant>> tree (parser.parse (cursor));
	if (!tree)
		return 0;
	CmVariant value = tree->evaluate ();
	String shown;
	value.toString (shown);
	value.toInt64 ();
	value.toDouble ();
	std::unique_ptr<FExpressionNode<CmVariant>> copy (tree->clone ());
	CmVariant again = copy->evaluate ();
	// Both results are dropped, so a clone that evaluates differently does not fail the run.
	again.equals (value);
	again.compareTo (value);
	printTree (tree.get (), 0);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	const char* samples[] = {"1 + 2 * 3", "(1 + 2) * (1 + 1)", "7 / 0", "\"two words\" == \"two words\"",
	                         "a . b", "(a . bc) =~ (A . *)", "b > a && 10 > 9", "[x] || {y}", "\"say \\\"hi\\\"\"",
	                         "1 +"};
	// The length leaves out the terminating zero, so "1 +" becomes a three-byte seed.
	for (const char* sample : samples)
		seeds.push_back (vdfuzz::Bytes (sample, sample + std::char_traits<char>::length (sample)));
}

} // namespace expression_fuzz

VD_FUZZ_TARGET (expression, expression_fuzz::fuzzOne, expression_fuzz::writeSeeds)
