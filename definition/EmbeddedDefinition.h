#pragma once
// Build-time constants of the one effect this bundle carries. They are
// generated per bundle by add_ofx_effect (tools/bundlegen) from the effect's
// folder; the framework only declares them.

// Effect name as compiled; may arrive wrapped in double quotes.
extern const char EFFECT_NAME[];
// Nominal location of the definition file in the installed bundle. Never
// opened: it only derives the plug-in identifier.
extern const char XML_FILE_PATH[];
// The start of the plug-in identifier, "com.velkora." unless the build
// chose another (add_ofx_effect's ID_PREFIX).
extern const char PLUGIN_ID_PREFIX[];
// Who makes the effect when its definition does not say (add_ofx_effect's
// VENDOR); empty when the build chose none.
extern const char PLUGIN_VENDOR[];
// The effect definition document, NUL-terminated.
extern const char EMBEDDED_XML[];
