"""Write one Glimmet event line to the local JSONL bridge.

Every hook, notify, status-line and wrapper bridge ends up here. The agent
that runs us must never notice a failure, so every path exits 0; problems
go to hook-errors.log next to the event file.
"""
# Every agent hook call runs this module (through the glimmet-event launcher), so its start-up
# time is the agent's latency per tool call: modules beyond json (which brings re along) are imported where they are needed, and
# patterns are compiled on first use (the re module caches them).
import json
import math
import os
import re
import sys
import time

DESCRIPTION = "Write a Glimmet event to the local JSONL bridge."

LIFECYCLE_KEYS = ("hook_event_name", "hookEventName", "event_type", "eventType", "type", "status")
FALLBACK_MESSAGES = (
    "Lifecycle event captured locally.",
    "Tool event captured locally.",
    "Completed turn.",
    "Prompt received.",
)
RATE_LIMIT_MARKERS = (
    "rate limit", "rate_limit", "quota exceeded", "usage limit", "too many requests",
    "429", "overloaded", "capacity", "limit reached",
)
# Each risk pattern with a word the command must hold for the pattern to match at all.
HIGH_RISK_PATTERNS = (
    ("rm", r"\brm\s+-rf\b"), ("sudo", r"\bsudo\b"), ("chmod", r"\bchmod\s+777\b"), ("dd", r"\bdd\s+if="),
    ("mkfs", r"\bmkfs\b"), ("killall", r"\bkillall\b"),
)
MEDIUM_RISK_PATTERNS = (
    ("npm", r"\bnpm\s+install\b"), ("pip", r"\bpip\s+install\b"), ("brew", r"\bbrew\s+install\b"),
    ("curl", r"\bcurl\b"), ("wget", r"\bwget\b"), ("git", r"\bgit\s+push\b"), ("mv", r"\bmv\b"), ("cp", r"\bcp\b"),
)
# Credentials an agent's text may carry, as (substrings one of which every match holds, pattern,
# replacement). The substrings are tested first, so ordinary text never reaches a pattern and
# most calls compile none. The patterns are ASCII-only ((?a)): case-insensitive Unicode matching
# would let the long s (U+017F) stand for "s", which the substring tests do not see.
PRIVATE_KEY_SHAPE = (
    ("PRIVATE KEY",),
    # A block cut off before its END line loses everything after its first line.
    r"(?as)-----BEGIN ([A-Z0-9 ]*PRIVATE KEY[A-Z ]*)-----.*?(?:-----END [A-Z0-9 ]*PRIVATE KEY[A-Z ]*-----|\Z)",
    r"-----BEGIN \1-----...-----END \1-----",
)
TOKEN_SHAPES = (
    (("sk-",), r"(?a)(?<![A-Za-z0-9])sk-[A-Za-z0-9_\-]{10,}", "sk-..."),
    (("ghp_", "gho_", "ghu_", "ghs_", "ghr_"), r"(?a)\b(gh[pousr]_)[A-Za-z0-9]{20,}", r"\1..."),
    (("github_pat_",), r"(?a)\bgithub_pat_[A-Za-z0-9_]{20,}", "github_pat_..."),
    (("glpat-",), r"(?a)\bglpat-[A-Za-z0-9_.\-]{20,}", "glpat-..."),
    (("xox",), r"(?a)\b(xox[baprs]-)[A-Za-z0-9\-]{10,}", r"\1..."),
    (("AKIA", "ASIA"), r"(?a)\b(AKIA|ASIA)[A-Z0-9]{16}\b", r"\1..."),
)
SECRET_TRIGGERS = PRIVATE_KEY_SHAPE[0] + tuple(trigger for shape in TOKEN_SHAPES for trigger in shape[0])
# A credential after "Bearer": one with a digit or punctuation, or too long to be a word, so
# that "the bearer of this note" stays.
BEARER_CREDENTIAL = r"(?:(?=[A-Za-z0-9._~+/\-]*[0-9._~+/\-])[A-Za-z0-9._~+/\-]{8,}|[A-Za-z0-9._~+/\-]{20,})=*"
# The value of an Authorization header, up to a closing quote: a scheme and its credential, or
# a credential alone ("Authorization: required" is prose).
AUTHORIZATION_PATTERN = (
    r"(?ai)\b((?:proxy-)?authorization[\"']?[ \t]*[:=][ \t]*[\"']?)"
    r"(?:(?:bearer|basic|token|digest|negotiate|ntlm|bot|apikey|key|aws4-hmac-sha256)[ \t]+[^\s'\"]+"
    r"|" + BEARER_CREDENTIAL + r")"
)
BEARER_PATTERN = r"(?ai)\b(bearer)[ \t]+" + BEARER_CREDENTIAL
# The password of scheme://user:password@host; the user and the host stay.
URL_PASSWORD_PATTERN = r"(?a)\b([A-Za-z][A-Za-z0-9+.\-]*://[^\s:/@]+:)[^\s/@]+@"
# NAME=value, --name=value, NAME: value and "name": "value", where secret_name() accepts the
# name. A quoted value runs to its closing quote; "==" and "::" are not assignments.
SECRET_ASSIGN_PATTERN = (
    r"(?a)(?<![A-Za-z0-9_.])([A-Za-z_][A-Za-z0-9_.\-]*)([\"']?[ \t]*(?::=|=(?!=)|:(?![:/]))[ \t]*)"
    r"(?:\"([^\"\r\n]*)\"?|'([^'\r\n]*)'?|([^\s'\",;&]+))"
)
# In ASCII text, SECRET_ASSIGN_PATTERN can only redact where one of these words is.
SECRET_NAME_WORDS = ("token", "secret", "passw", "passphrase", "key")
SECRET_NAME_ENDINGS = ("token", "secret", "password", "passwd", "passphrase", "apikey")
# A name ending in one of these describes a secret rather than holding one: TOKEN_LIMIT,
# ssh_key_path, token_count.
SECRET_METADATA_WORDS = frozenset((
    "count", "max", "min", "limit", "size", "length", "len", "type", "file", "path", "dir", "url", "uri",
    "name", "id", "env", "var", "field", "header", "prefix", "expires", "expiry", "ttl",
))
# Event fields written as they came: paths the application opens or jumps to.
VERBATIM_KEYS = ("cwd", "transcript_path", "jump_target")
SIGNED_DECIMAL_PATTERN = r"[-+]?\d+(?:\.\d+)?"
# Deep payloads are rare; the cap only protects against pathological input.
MAX_SEARCH_DEPTH = 12
TRANSCRIPT_TAIL_BYTES = 524288

CLAUDE_HOOKS = {
    "SessionStart": ("task_started", "info", " started", "thinking"),
    "UserPromptSubmit": ("task_started", "info", " received a prompt", "thinking"),
    "PreToolUse": ("task_updated", "info", " running tool", "running_tool"),
    "PostToolUse": ("task_updated", "info", " used tool", "running_tool"),
    "PostToolUseFailure": ("task_failed", "critical", " tool failed", "failed"),
    "PermissionRequest": ("permission_request", "warning", " needs approval", "waiting_approval"),
    "Notification": ("waiting_input", "warning", " needs attention", "waiting_input"),
    "TaskCreated": ("task_updated", "info", " created a task", "running_tool"),
    "TaskCompleted": ("task_completed", "success", " completed a task", "completed"),
    "Stop": ("task_completed", "success", " completed", "completed"),
    "StopFailure": ("task_failed", "critical", " failed", "failed"),
    "SessionEnd": ("task_completed", "success", " session ended", "completed"),
}

# Gemini CLI's hook events (it reports through hooks since version 0.61); older versions go
# through the wrapper and never send these names.
GEMINI_HOOKS = {
    "SessionStart": ("task_started", "info", " started", "thinking"),
    "BeforeAgent": ("task_started", "info", " received a prompt", "thinking"),
    "BeforeTool": ("task_updated", "info", " running tool", "running_tool"),
    "AfterTool": ("task_updated", "info", " used tool", "running_tool"),
    "Notification": ("waiting_input", "warning", " needs attention", "waiting_input"),
    "AfterAgent": ("task_completed", "success", " completed", "completed"),
    "SessionEnd": ("task_completed", "success", " session ended", "completed"),
}
GEMINI_SOURCES = ("gemini", "gemini_cli")
GEMINI_PATH_KEYS = ("file_path", "absolute_path", "path", "dir_path")
# Markers of the Gemini sessions whose end was reported, so that a SessionEnd fired again on
# the same exit is not a second "session ended"; kept a week.
GEMINI_ENDED_DIRECTORY = "gemini-ended-sessions"
GEMINI_ENDED_KEEP_SECONDS = 7 * 24 * 3600

LIFECYCLE_TABLE = {}
for _names, _row in (
    (("sessionstart",), ("task_started", "info", " started", "thinking")),
    (("userpromptsubmit",), ("task_started", "info", " received a prompt", "thinking")),
    (("taskstarted", "started"), ("task_started", "info", " started", "running")),
    (("pretooluse", "toolcall", "tooluse", "runningtool"), ("task_updated", "info", " running tool", "running_tool")),
    (("posttooluse",), ("task_updated", "info", " used tool", "running_tool")),
    (("permissionrequest", "approvalrequired", "waitingapproval"),
     ("permission_request", "warning", " needs approval", "waiting_approval")),
    (("notification", "waitinginput"), ("waiting_input", "warning", " needs attention", "waiting_input")),
    (("choicerequest",), ("waiting_input", "warning", " needs a choice", "waiting_input")),
    (("inputrequest",), ("waiting_input", "warning", " needs input", "waiting_input")),
    (("planready",), ("plan_ready", "warning", " plan is ready", "waiting_input")),
    (("stop", "taskcompleted", "completed"), ("task_completed", "success", " completed", "completed")),
    (("sessionend",), ("task_completed", "success", " session ended", "completed")),
    (("agentturncomplete", "turnended"), ("task_updated", "info", " turn finished", "running_tool")),
    (("messagecompleted", "agentmessagecompleted"), ("task_updated", "info", " message finished", "running_tool")),
    (("failed", "taskfailed", "error"), ("task_failed", "critical", " failed", "failed")),
    (("cancelled", "canceled"), ("task_cancelled", "warning", " cancelled", "cancelled")),
):
    for _name in _names:
        LIFECYCLE_TABLE[_name] = _row
LIFECYCLE_OTHER = ("task_updated", "info", " update", "running_tool")


class BridgeError(Exception):
    pass


# ---------------------------------------------------------------- paths

def app_directory():
    override = os.environ.get("GLIMMET_EVENT_FILE", "").strip()
    if override:
        return os.path.dirname(os.path.abspath(os.path.expanduser(override)))
    return default_app_directory()


def default_app_directory():
    home = os.path.expanduser("~")
    if sys.platform == "darwin":
        return os.path.join(home, "Library", "Application Support", "Glimmet")
    # Only an absolute XDG_DATA_HOME counts, as for the app and the OpenCode plugin: a relative
    # one would point each agent at a folder of its own working directory.
    data_home = os.environ.get("XDG_DATA_HOME", "").strip()
    if not data_home.startswith("/"):
        data_home = os.path.join(home, ".local", "share")
    return os.path.join(data_home, "Glimmet")


def event_file_path():
    override = os.environ.get("GLIMMET_EVENT_FILE", "").strip()
    if override:
        return os.path.expanduser(override)
    return os.path.join(default_app_directory(), "events.jsonl")


def utc_now_text():
    seconds, nanoseconds = divmod(time.time_ns(), 1_000_000_000)
    return time.strftime("%Y-%m-%dT%H:%M:%S.", time.gmtime(seconds)) + "%03dZ" % (nanoseconds // 1_000_000)


def new_event_id():
    # A version-4 UUID; the uuid module costs more to import than writing the event.
    raw = bytearray(os.urandom(16))
    raw[6] = (raw[6] & 0x0F) | 0x40
    raw[8] = (raw[8] & 0x3F) | 0x80
    text = raw.hex()
    return "-".join((text[:8], text[8:12], text[12:16], text[16:20], text[20:]))


def append_bytes(path, data):
    # One write() on an O_APPEND descriptor: concurrent bridges each land a
    # whole line at the current end of file, so lines never interleave. Only
    # the user may read what agents did; a link is not followed, and a file
    # someone else owns is not written, so a planted link cannot redirect it.
    try:
        fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW, 0o600)
    except OSError:
        if os.path.islink(path):
            raise OSError("%s is a symbolic link; nothing written" % path) from None
        raise
    try:
        if os.fstat(fd).st_uid != os.geteuid():
            raise OSError("%s belongs to another user; nothing written" % path)
        written = os.write(fd, data)
        while written < len(data):
            written += os.write(fd, data[written:])
    finally:
        os.close(fd)


def log_error(text):
    try:
        directory = app_directory()
        os.makedirs(directory, 0o700, exist_ok=True)
        line = utc_now_text() + " " + " ".join(redact(str(text)).split()) + "\n"
        append_bytes(os.path.join(directory, "hook-errors.log"), line.encode("utf-8", "replace"))
    except Exception as failure:
        # Nowhere to keep it: one line on standard error, which the agent shows only in its
        # verbose views, and the hook still succeeds.
        try:
            sys.stderr.write("Glimmet: %s (and the error log cannot be written: %s)\n"
                             % (" ".join(redact(str(text)).split()), failure))
        except Exception:
            pass


# ---------------------------------------------------------------- text helpers

def sanitize(value, limit=240):
    if value is None:
        return ""
    if isinstance(value, str):
        text = value
    elif isinstance(value, bool):
        text = "true" if value else "false"
    elif isinstance(value, (int, float)):
        text = format_number(value)
    else:
        text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    # Redacted before the cut, so that no secret is cut to a piece its pattern no longer matches.
    text = redact(text)
    text = " ".join(text.split())  # runs of whitespace as one space, none at the ends
    if len(text) > limit:
        text = text[: max(0, limit - 3)] + "..."
    return text


def may_hold_secret(text):
    # Plain loops: a generator per shape cost five times as much, on every string of every event.
    for trigger in SECRET_TRIGGERS:
        if trigger in text:
            return True
    if "://" in text and "@" in text:
        return True
    lowered = text.lower()
    if "authorization" in lowered or "bearer" in lowered:
        return True
    if "=" in text or ":" in text:
        for word in SECRET_NAME_WORDS:
            if word in lowered:
                return True
    return False


def redact(text):
    """The text with every credential shape replaced by its recognisable start and "...";
    already redacted text comes back unchanged."""
    if not may_hold_secret(text):
        return text
    triggers, pattern, replacement = PRIVATE_KEY_SHAPE
    if triggers[0] in text:
        text = re.sub(pattern, replacement, text)
    for triggers, pattern, replacement in TOKEN_SHAPES:
        if any(trigger in text for trigger in triggers):
            text = re.sub(pattern, replacement, text)
    if "://" in text and "@" in text:
        text = re.sub(URL_PASSWORD_PATTERN, r"\1...@", text)
    lowered = text.lower()
    if "authorization" in lowered:
        text = re.sub(AUTHORIZATION_PATTERN, r"\1...", text)
    if "bearer" in lowered:
        text = re.sub(BEARER_PATTERN, r"\1 ...", text)
    if ("=" in text or ":" in text) and any(word in lowered for word in SECRET_NAME_WORDS):
        text = re.sub(SECRET_ASSIGN_PATTERN, redacted_assignment, text)
    return text


def redacted_assignment(match):
    name, separator, double_quoted, single_quoted, bare = match.groups()
    if not secret_name(name, separator):
        return match.group(0)
    if double_quoted is not None:
        return name + separator + '"..."'
    if single_quoted is not None:
        return name + separator + "'...'"
    rest = ""
    # user:token@host keeps its host.
    at = bare.find("@")
    if "=" not in separator and at >= 0 and "." in bare[at:]:
        bare, rest = bare[:at], bare[at:]
    return name + separator + "..." + rest if bare else match.group(0)


def secret_name(name, separator):
    words = [word.lower() for part in re.split(r"[_.\-]", name)
             for word in re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z0-9]+", part)]
    if not words or words[-1] in SECRET_METADATA_WORDS:
        return False
    if words == ["key"]:
        return "=" in separator  # "Key: the cache is rebuilt" is prose
    return any(word == "key" or word.endswith(SECRET_NAME_ENDINGS) for word in words)


def redact_strings(value):
    if isinstance(value, str):
        return redact(value)
    if isinstance(value, dict):
        return {key: redact_strings(item) for key, item in value.items()}
    if isinstance(value, list):
        return [redact_strings(item) for item in value]
    return value


def clean(value, limit=240):
    """Sanitized text, or None when nothing is left (so the key is omitted)."""
    text = sanitize(value, limit)
    return text or None


def format_number(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def tidy_number(value):
    if isinstance(value, float) and value.is_integer() and abs(value) < 2 ** 53:
        return int(value)
    return value


def round_half_up(value):
    return int(math.floor(value + 0.5))


def parse_number(value):
    if isinstance(value, bool) or value is None:
        return None
    if isinstance(value, (int, float)):
        if isinstance(value, float) and not math.isfinite(value):
            return None
        return value
    if isinstance(value, str):
        match = re.search(SIGNED_DECIMAL_PATTERN, value.replace(",", ""))
        if match:
            number = float(match.group(0))
            return int(number) if number.is_integer() and "." not in match.group(0) else number
    return None


def parse_bool(value):
    if isinstance(value, bool):
        return value
    if isinstance(value, (int, float)):
        return value != 0
    if isinstance(value, str):
        lowered = value.strip().lower()
        if lowered in ("true", "1", "yes", "on"):
            return True
        if lowered in ("false", "0", "no", "off"):
            return False
    return None


def content_text(value):
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return format_number(value)
    if isinstance(value, list):
        parts = [content_text(item) for item in value[:24]]
        return " ".join(part for part in parts if part)
    if isinstance(value, dict):
        kind = value.get("type") or value.get("kind")
        if kind in ("image", "input_image", "tool_result", "tool_use"):
            return ""
        for key in ("text", "content", "message", "value", "summary"):
            text = content_text(value.get(key))
            if text:
                return text
    return ""


def non_empty_text(value):
    if isinstance(value, str) and value.strip():
        return value
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return format_number(value)
    return None


def first_key(obj, keys, convert=non_empty_text):
    """First usable value among keys of one object (no descent)."""
    if not isinstance(obj, dict):
        return None
    for key in keys:
        if key in obj:
            value = convert(obj[key])
            if value is not None:
                return value
    return None


def find_anywhere(obj, keys, convert=non_empty_text, depth=0):
    """Depth-first: an object's own keys in order first, then its nested values."""
    if depth > MAX_SEARCH_DEPTH:
        return None
    if isinstance(obj, dict):
        found = first_key(obj, keys, convert)
        if found is not None:
            return found
        children = obj.values()
    elif isinstance(obj, list):
        children = obj
    else:
        return None
    for child in children:
        if isinstance(child, (dict, list)):
            found = find_anywhere(child, keys, convert, depth + 1)
            if found is not None:
                return found
    return None


def compact_json(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def drop_absent(mapping):
    return {key: value for key, value in mapping.items() if value is not None}


def last_path_component(path):
    text = (path or "").rstrip("/")
    name = os.path.basename(text)
    return name or "Workspace"


# ---------------------------------------------------------------- source names

def normalized_source(source):
    return (source or "").strip().lower().replace("_", "-")


# Tool names as Glimmet's catalogue gives them, by id.
TOOL_NAMES = {
    "claude-app": "Claude App", "claude-code": "Claude Code", "codex-app": "Codex App",
    "codex-cli": "Codex CLI", "cursor-ide": "Cursor IDE", "cursor-glass": "Cursor Glass",
    "cursor-agent-cli": "Cursor Agent CLI", "kilo-code": "Kilo Code", "pi": "Pi", "cline": "Cline",
    "roo-code": "Roo Code", "factory-droid": "Factory Droid", "trae-ide": "Trae IDE",
    "trae-solo": "Trae SOLO", "trae-agent-cli": "Trae Agent CLI", "gemini-cli": "Gemini CLI",
    "opencode-cli": "OpenCode CLI", "copilot-vscode-extension": "Copilot VS Code Extension",
    "copilot-cli": "Copilot CLI", "copilot-coding-agent": "Copilot Coding Agent",
    "vscode-host": "VS Code Host", "kimi-app-web": "Kimi App / Web", "kimi-cli": "Kimi CLI",
    "warp": "Warp", "windsurf": "Windsurf",
}

# The same alias rows the application reads names with, in the same order, so a line's tool id
# and the tool name in its title always agree with what the application shows. A row matches
# when the spaced lower-case name contains the brand (equals it, for whole-name rows) and, if
# qualifiers are given, one of them.
TOOL_ALIASES = (
    ("claude dev", (), "cline", False),
    ("claude", ("app", "desktop"), "claude-app", False),
    ("claude", (), "claude-code", False),
    ("codex", ("app", "desktop"), "codex-app", False),
    ("codex", (), "codex-cli", False),
    ("cursor", ("glass",), "cursor-glass", False),
    ("cursor", ("agent", "cli"), "cursor-agent-cli", False),
    ("cursor", (), "cursor-ide", False),
    ("kilo", (), "kilo-code", False),
    ("pi", (), "pi", True),
    ("pi coding agent", (), "pi", True),
    ("earendil works pi", (), "pi", False),
    ("roo", (), "roo-code", False),
    ("cline", (), "cline", False),
    ("factory", (), "factory-droid", False),
    ("droid", (), "factory-droid", False),
    ("trae", ("agent", "cli"), "trae-agent-cli", False),
    ("trae", ("solo",), "trae-solo", False),
    ("trae", (), "trae-ide", False),
    ("gemini", (), "gemini-cli", False),
    ("opencode", (), "opencode-cli", False),
    ("copilot", ("vscode", "vs code", "extension"), "copilot-vscode-extension", False),
    ("copilot", ("agent",), "copilot-coding-agent", False),
    ("copilot", (), "copilot-cli", False),
    ("windsurf", (), "windsurf", False),
    ("vscode", (), "vscode-host", False),
    ("vs code", (), "vscode-host", False),
    ("kimi", ("cli",), "kimi-cli", False),
    ("kimi", (), "kimi-app-web", False),
)


def tool_id_for_source(source):
    lower = (source or "").lower()
    hyphened = lower.replace("_", "-").replace(" ", "-")
    if hyphened in TOOL_NAMES:
        return hyphened
    spaced = lower
    for mark in "_-.":
        spaced = spaced.replace(mark, " ")
    for brand, qualifiers, tool_id, whole_name in TOOL_ALIASES:
        if (spaced == brand) if whole_name else (brand in spaced):
            if not qualifiers or any(qualifier in spaced for qualifier in qualifiers):
                return tool_id
    return lower.replace(" ", "-") or "agent"


def display_name_for_source(source):
    return TOOL_NAMES.get(tool_id_for_source(source)) or sanitize(source, 80) or "Agent"


def source_type_for(source, payload=None):
    explicit = first_key(payload, ("source_type", "sourceType")) if payload else None
    if explicit:
        return clean(explicit, 48)
    value = normalized_source(source)
    if any(marker in value for marker in ("webhook", "coding-agent", "trae-solo", "remote")):
        return "remote_agent"
    if any(marker in value for marker in ("app", "ide", "vscode")):
        return "desktop_app"
    if "wrapper" in value:
        return "wrapper"
    return "cli_agent"


# ---------------------------------------------------------------- terminal

def _env(name):
    return os.environ.get(name, "")


def inside_iterm():
    if _env("ITERM_SESSION_ID") or _env("ITERM_PROFILE"):
        return True
    return "iterm" in _env("TERM_PROGRAM").lower() or "iterm" in _env("LC_TERMINAL").lower()


def inside_apple_terminal():
    override = _env("GLIMMET_TERMINAL").lower()
    program = _env("TERM_PROGRAM").lower()
    return ("apple_terminal" in override or override == "terminal"
            or program in ("apple_terminal", "terminal")
            or "apple_terminal" in _env("LC_TERMINAL").lower())


CMUX_VARIABLES = ("CMUX_WORKSPACE_ID", "CMUX_TAB_ID", "CMUX_SESSION_ID", "CMUX_SOCKET_PATH", "CMUX_WINDOW_ID")


def terminal_device():
    for name in ("GLIMMET_TERMINAL_TTY", "TTY"):
        value = _env(name)
        if value.startswith("/dev/"):
            return sanitize(value, 128)
    for fd in (0, 1, 2):
        try:
            if os.isatty(fd):
                return sanitize(os.ttyname(fd), 128)
        except OSError:
            continue
    try:
        fd = os.open("/dev/tty", os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        return sanitize(os.ttyname(fd), 128) or "/dev/tty"
    except OSError:
        return "/dev/tty"
    finally:
        os.close(fd)


def detected_terminal_name():
    if inside_iterm():
        return "iTerm2"
    override = _env("GLIMMET_TERMINAL")
    if override:
        return clean(override, 128)
    if any(_env(name) for name in CMUX_VARIABLES) and not inside_apple_terminal():
        return "cmux"
    return clean(_env("TERM_PROGRAM") or _env("TERMINAL_EMULATOR"), 128)


def detected_jump_target(cwd):
    if inside_iterm():
        target = {"kind": "terminal_window", "terminal": "iTerm2", "cwd": cwd}
        session = _env("ITERM_SESSION_ID")
        if session:
            target["sessionId"] = sanitize(session, 128)
        else:
            device = terminal_device()
            if device:
                target["tabId"] = device
        return target
    if inside_apple_terminal():
        device = terminal_device()
        if device:
            return {"kind": "terminal_window", "terminal": "Terminal", "cwd": cwd, "tabId": device}
        return None
    # cmux variables seen inside iTerm2 or Terminal are leftovers of a parent shell.
    if any(_env(name) for name in CMUX_VARIABLES):
        target = {"kind": "cmux", "cwd": cwd}
        session = _env("CMUX_WORKSPACE_ID") or _env("CMUX_TAB_ID") or _env("CMUX_SESSION_ID")
        if session:
            target["sessionId"] = session
        if _env("CMUX_WINDOW_ID"):
            target["windowId"] = _env("CMUX_WINDOW_ID")
        return target
    return linux_jump_target(cwd)


# What a Linux terminal's environment names for focusing it: its X11 window, a tmux pane, kitty's
# window (and the socket its remote control listens on) and WezTerm's pane.
LINUX_FOCUS_VARIABLES = (
    ("WINDOWID", "x11WindowId"), ("TMUX_PANE", "tmuxPane"), ("KITTY_WINDOW_ID", "kittyWindowId"),
    ("KITTY_LISTEN_ON", "kittyListenOn"), ("WEZTERM_PANE", "weztermPane"),
)
# Variables each terminal sets in its shells, for naming a terminal that sets no TERM_PROGRAM.
LINUX_TERMINAL_MARKERS = (
    ("KITTY_WINDOW_ID", "kitty"), ("WEZTERM_PANE", "WezTerm"), ("KONSOLE_VERSION", "konsole"),
    ("GNOME_TERMINAL_SCREEN", "gnome-terminal"), ("ALACRITTY_WINDOW_ID", "alacritty"),
    ("XTERM_VERSION", "xterm"),
)


def linux_terminal_name():
    override = _env("GLIMMET_TERMINAL")
    if override:
        return clean(override, 128)
    for name, terminal in LINUX_TERMINAL_MARKERS:
        if _env(name):
            return terminal
    return clean(_env("TERM_PROGRAM"), 128) or "x-terminal-emulator"


def linux_jump_target(cwd):
    """The terminal window the agent runs in, as far as Linux can focus it.

    The agent is the process that ran this bridge; walking up from it reaches the terminal
    that owns a window, which serves terminals that set no WINDOWID. Without any id and
    without an X display there is nothing to focus.
    """
    if sys.platform == "darwin":
        return None
    ids = {key: sanitize(_env(name).strip(), 256) for name, key in LINUX_FOCUS_VARIABLES if _env(name).strip()}
    if not ids and not _env("DISPLAY"):
        return None
    target = {"kind": "terminal_window", "terminal": linux_terminal_name(), "cwd": cwd,
              "processId": os.getppid()}
    target.update(ids)
    return target


def payload_jump_target(payload, cwd):
    for key in ("jump_target", "jumpTarget"):
        value = payload.get(key)
        if isinstance(value, dict) and value:
            return value
        if isinstance(value, str) and value.strip():
            return value.strip()
    return detected_jump_target(cwd)


# ---------------------------------------------------------------- lifecycle, action, risk

def raw_lifecycle_name(payload):
    return find_anywhere(payload, LIFECYCLE_KEYS, lambda v: v if isinstance(v, str) and v.strip() else None) or ""


def lifecycle_for_payload(payload, tool_display):
    name = "".join(letter for letter in raw_lifecycle_name(payload).lower() if "a" <= letter <= "z")
    event_type, severity, suffix, status = LIFECYCLE_TABLE.get(name, LIFECYCLE_OTHER)
    return event_type, severity, tool_display + suffix, status


def risky(command, patterns):
    return any(word in command and re.search(pattern, command) for word, pattern in patterns)


def risk_for(command, file_path):
    lowered = (command or "").lower()
    path = (file_path or "").lower()
    if risky(lowered, HIGH_RISK_PATTERNS) or any(m in path for m in (".env", "id_rsa", "keychain")):
        return "high"
    if risky(lowered, MEDIUM_RISK_PATTERNS) or file_path:
        return "medium"
    return "low"


def action_from_payload(payload):
    tool_name = find_anywhere(payload, ("tool_name", "toolName", "tool", "name"))
    action_obj = payload.get("action") if isinstance(payload.get("action"), dict) else {}
    tool_input = None
    for key in ("tool_input", "toolInput", "input"):
        if isinstance(payload.get(key), dict):
            tool_input = payload[key]
            break
    if tool_input is None:
        tool_input = action_obj
    command = non_empty_text(action_obj.get("command")) or first_key(
        tool_input, ("command", "cmd", "shell_command", "shellCommand"))
    file_path = first_key(action_obj, ("file_path", "filePath")) or first_key(
        tool_input, ("file_path", "filePath", "path", "target_path", "targetPath"))
    kind = non_empty_text(action_obj.get("kind"))
    if not kind:
        if command:
            kind = "shell"
        elif file_path:
            kind = "file"
        else:
            kind = tool_name
    kind = clean(kind, 60)
    if not kind:
        return None
    risk = clean(action_obj.get("risk"), 16) or risk_for(command, file_path)
    return drop_absent({
        "kind": kind,
        "command": clean(command, 180),
        "file_path": clean(file_path, 180),
        "risk": risk,
    })


# ---------------------------------------------------------------- options, response, preview

def options_from_payload(payload):
    items = payload.get("options")
    if not isinstance(items, list):
        return None
    result = []
    for item in items:
        if not isinstance(item, dict):
            continue
        option_id = clean(item.get("id"), 48)
        label = clean(item.get("label"), 160)
        if not option_id or not label:
            continue
        option = {"id": option_id, "label": label}
        description = clean(item.get("description") if item.get("description") is not None else item.get("detail"), 220)
        if description:
            option["description"] = description
        if item.get("risk") in ("low", "medium", "high"):
            option["risk"] = item["risk"]
        result.append(option)
    return result or None


RESPONSE_TEXT_KEYS = ("response_file", "responseFile", "response_command", "responseCommand",
                      "socket_path", "socketPath", "base_url", "baseURL", "endpoint")


def response_from_payload(payload):
    source = payload.get("response") if isinstance(payload.get("response"), dict) else payload
    response = {}
    for key in RESPONSE_TEXT_KEYS:
        text = clean(non_empty_text(source.get(key)), 260)
        if text:
            response[key] = text
    enabled = parse_bool(source.get("note_enabled"))
    if enabled is not None:
        response["note_enabled"] = enabled
    placeholder = clean(non_empty_text(source.get("note_placeholder")), 120)
    if placeholder:
        response["note_placeholder"] = placeholder
    max_length = parse_number(source.get("note_max_length"))
    if max_length is not None:
        response["note_max_length"] = int(max_length)
    return response or None


USER_PREVIEW_KEYS = ("user_message", "userMessage", "latest_user_question", "latestUserQuestion",
                     "user_question", "userQuestion", "input-messages", "input_messages",
                     "last_user_message", "lastUserMessage")
AGENT_PREVIEW_KEYS = ("agent_message", "agentMessage", "assistant_message", "assistantMessage",
                      "agent_response", "agentResponse", "assistant_response", "assistantResponse",
                      "last-assistant-message", "last_assistant_message", "summary", "result")
SNIPPET_KEYS = ("completion_snippet", "completionSnippet", "assistant_message", "assistantMessage",
                "assistant_response", "assistantResponse", "final_message", "finalMessage", "summary")


def _first_content(obj, keys):
    if not isinstance(obj, dict):
        return ""
    for key in keys:
        text = content_text(obj.get(key))
        if text.strip():
            return text
    return ""


def preview_from_payload(payload):
    nested = payload.get("preview") if isinstance(payload.get("preview"), dict) else {}
    user = _first_content(nested, ("user", "prompt")) or _first_content(payload, USER_PREVIEW_KEYS)
    agent = _first_content(nested, ("agent", "assistant")) or _first_content(payload, AGENT_PREVIEW_KEYS)
    return drop_absent({"user": clean(user, 240), "agent": clean(agent, 240)})


def completion_snippet_from(payload):
    return clean(_first_content(payload, SNIPPET_KEYS), 600)


# ---------------------------------------------------------------- usage

def _percent(value):
    number = parse_number(value)
    if number is None:
        return None
    if 0 < number < 1:
        number = number * 100
    return number


def _reset_text(value):
    return clean(non_empty_text(value), 24)


def _percent_in_text(marker, text):
    match = re.search(marker + r"[^\d%]{0,32}?(\d+(?:\.\d+)?)\s*%", text, re.IGNORECASE)
    if not match:
        return None
    return tidy_number(float(match.group(1)))


def extract_usage(payload, raw_text):
    usage = {}
    find = lambda keys, convert=parse_number: find_anywhere(payload, keys, convert)  # noqa: E731

    used = find(("context_used", "contextUsed", "context_window_used", "contextWindowUsed", "token_count"))
    total = find(("context_total", "contextTotal", "context_window", "contextWindow"))
    if used is not None and total is not None:
        usage["context_used"] = format_number(used)
        usage["context_total"] = format_number(total)
    context_percent = find(("context_percent", "contextPercent"), _percent)
    if context_percent is None and used is not None and total:
        context_percent = used / total * 100
    if context_percent is not None:
        usage["context_percent"] = tidy_number(context_percent)

    tokens = {
        "input_tokens": find(("input_tokens", "inputTokens", "prompt_tokens", "promptTokens")),
        "output_tokens": find(("output_tokens", "outputTokens", "completion_tokens", "completionTokens")),
        "total_tokens": find(("total_tokens", "totalTokens", "tokens_total", "token_count", "tokenCount")),
        "cache_read_tokens": find(("cache_read_tokens", "cacheReadTokens", "cache_read_input_tokens", "cached_input_tokens")),
        "cache_write_tokens": find(("cache_write_tokens", "cacheWriteTokens", "cache_creation_input_tokens")),
        "reasoning_tokens": find(("reasoning_tokens", "reasoningTokens", "reasoning_output_tokens", "reasoningOutputTokens")),
    }
    nested = find_anywhere(payload, ("tokens", "usage"), lambda v: v if isinstance(v, dict) else None)
    if nested is not None:
        cache = nested.get("cache") if isinstance(nested.get("cache"), dict) else {}
        for key, value in (("input_tokens", nested.get("input")), ("output_tokens", nested.get("output")),
                           ("total_tokens", nested.get("total")), ("cache_read_tokens", cache.get("read")),
                           ("cache_write_tokens", cache.get("write")), ("reasoning_tokens", nested.get("reasoning"))):
            if tokens[key] is None:
                tokens[key] = parse_number(value)
    if tokens["total_tokens"] is None:
        parts = [tokens[key] for key in ("input_tokens", "output_tokens", "cache_read_tokens",
                                         "cache_write_tokens", "reasoning_tokens") if tokens[key] is not None]
        if parts:
            tokens["total_tokens"] = sum(parts)
    for key, value in tokens.items():
        if value is not None:
            usage[key] = tidy_number(value)

    cost_keys = ("cost_amount", "costAmount", "cost_usd", "costUSD", "total_cost", "totalCost", "cost")
    cost_key = find_anywhere(payload, cost_keys, lambda v: v if parse_number(v) is not None else None)
    if cost_key is not None:
        usage["cost_amount"] = tidy_number(parse_number(cost_key))
        currency = clean(find(("cost_currency", "costCurrency", "currency"), non_empty_text), 8)
        if currency is None and _came_from(payload, ("cost_usd", "costUSD"), cost_keys):
            currency = "USD"
        if currency:
            usage["cost_currency"] = currency
    estimate = find(("cost_estimate", "costEstimate", "estimated", "estimate"), parse_bool)
    if estimate is not None:
        usage["cost_estimate"] = estimate

    windows = (
        ("limit_5h", ("limit_5h_label", "five_hour_label", "quota_label", "limitLabel"),
         ("limit_5h_percent", "five_hour_percent", "quota_percent", "limitPercent"),
         ("limit_5h_reset", "five_hour_reset", "resets"), r"(?:5h|5-hour|5\s*hour)"),
        ("daily", ("daily_label", "dailyLimitLabel"), ("daily_percent", "dailyLimitPercent"),
         ("daily_reset", "dailyResets"), r"daily"),
        ("weekly", ("weekly_label", "weeklyLimitLabel"), ("weekly_percent", "weeklyLimitPercent"),
         ("weekly_reset", "weeklyResets"), r"weekly"),
    )
    text = raw_text or ""
    for prefix, label_keys, percent_keys, reset_keys, marker in windows:
        label = clean(find(label_keys, non_empty_text), 40)
        percent = find(percent_keys, _percent)
        if percent is None:
            percent = _percent_in_text(marker, text)
        if label is None and percent is not None:
            label = "%d%%" % round_half_up(percent)
        if label is None and prefix == "weekly" and re.search(r"weekly[^\n]{0,80}?near limit", text, re.IGNORECASE):
            label = "Near limit"
        reset = find(reset_keys, _reset_text)
        if label is not None:
            usage[prefix + "_label"] = label
        if percent is not None:
            usage[prefix + "_percent"] = tidy_number(percent)
        if reset is not None:
            usage[prefix + "_reset"] = reset
    rate_reset = clean(find(("rate_limit_reset", "rateLimitReset", "reset_at", "resetAt"), non_empty_text), 24)
    if rate_reset:
        usage["rate_limit_reset"] = rate_reset
    data_source = clean(find(("data_source", "dataSource"), non_empty_text), 32)
    if data_source:
        usage["data_source"] = data_source
    return usage or None


def _came_from(payload, wanted, keys):
    """Whether the first cost key found in the payload is one of `wanted`."""
    def probe(obj, depth=0):
        if depth > MAX_SEARCH_DEPTH:
            return None
        if isinstance(obj, dict):
            for key in keys:
                if key in obj and parse_number(obj[key]) is not None:
                    return key
            children = obj.values()
        elif isinstance(obj, list):
            children = obj
        else:
            return None
        for child in children:
            if isinstance(child, (dict, list)):
                key = probe(child, depth + 1)
                if key is not None:
                    return key
        return None
    return probe(payload) in wanted


def signal_text(payload):
    top_keys = ("message", "error", "error_message", "errorMessage", "reason", "status",
                "status_message", "statusMessage", "notification", "title", "summary")
    inner_keys = ("message", "error", "error_message", "errorMessage", "reason", "status",
                  "text", "title", "summary", "type")
    parts = []

    def collect(value, depth):
        if isinstance(value, str):
            if value.strip():
                parts.append(value)
        elif depth >= 2:
            return
        elif isinstance(value, dict):
            for key in inner_keys:
                if key in value:
                    collect(value[key], depth + 1)
        elif isinstance(value, list):
            for item in value[:6]:
                collect(item, depth + 1)

    for key in top_keys:
        if key in payload:
            collect(payload[key], 0)
    return " ".join(parts)


def mentions_rate_limit(text):
    lowered = (text or "").lower()
    return any(marker in lowered for marker in RATE_LIMIT_MARKERS)


# ---------------------------------------------------------------- Codex helpers

_codex_config_cache = {}


def codex_auto_approved():
    path = os.path.join(os.path.expanduser("~"), ".codex", "config.toml")
    try:
        mtime = os.stat(path).st_mtime
    except OSError:
        return False
    if path in _codex_config_cache and _codex_config_cache[path][0] == mtime:
        return _codex_config_cache[path][1]
    settings = {}
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as handle:
            for line in handle:
                stripped = line.strip()
                if not stripped or stripped.startswith("#") or "=" not in stripped:
                    continue
                key, value = stripped.split("=", 1)
                value = value.strip().rstrip(",").strip().replace('"', "").replace("'", "").strip().lower()
                settings[key.strip().lower()] = value
    except OSError:
        return False
    approved = (settings.get("approval_policy") in ("never", "auto", "untrusted-disabled", "none")
                or settings.get("sandbox_mode") in ("danger-full-access", "danger-no-sandbox", "full-access"))
    _codex_config_cache[path] = (mtime, approved)
    return approved


def newest_codex_transcript(session_id):
    root = os.path.join(os.path.expanduser("~"), ".codex", "sessions")
    best_rollout = (None, -1.0)
    best_other = (None, -1.0)
    for directory, _dirs, files in os.walk(root):
        for name in files:
            if session_id not in name or not name.endswith(".jsonl"):
                continue
            path = os.path.join(directory, name)
            try:
                mtime = os.stat(path).st_mtime
            except OSError:
                continue
            if name.startswith("rollout-"):
                if mtime > best_rollout[1]:
                    best_rollout = (path, mtime)
            elif mtime > best_other[1]:
                best_other = (path, mtime)
    return best_rollout[0] or best_other[0]


def codex_transcript_preview(session_id):
    if not session_id:
        return {}
    path = newest_codex_transcript(session_id)
    if not path:
        return {}
    with open(path, "rb") as handle:
        handle.seek(0, os.SEEK_END)
        size = handle.tell()
        start = max(0, size - TRANSCRIPT_TAIL_BYTES)
        handle.seek(start)
        data = handle.read()
    lines = data.split(b"\n")
    if start > 0 and lines:
        lines = lines[1:]
    user = agent = ""
    for raw in lines:
        try:
            record = json.loads(raw.decode("utf-8", "replace"))
        except ValueError:
            continue
        if not isinstance(record, dict):
            continue
        item = record.get("payload") if isinstance(record.get("payload"), dict) else record
        if item.get("type") != "message":
            continue
        text = content_text(item.get("content"))
        if item.get("role") == "user" and text.strip():
            user = text
        elif item.get("role") == "assistant" and text.strip():
            agent = text
    return drop_absent({"user": clean(user, 240), "agent": clean(agent, 240)})


# Codex asks its model for a task title on a side thread whose notify looks like a turn; it is
# Codex's bookkeeping, not the user's work, so no event is written for it.
CODEX_TITLE_PROMPT = "generate a concise, single-line task title"


def is_codex_title_turn(preview):
    return (preview.get("user") or "").strip().lower().startswith(CODEX_TITLE_PROMPT)


def is_title_generation(preview):
    agent = preview.get("agent") or ""
    try:
        parsed = json.loads(agent)
    except ValueError:
        return False
    if not (isinstance(parsed, dict) and list(parsed.keys()) == ["title"] and isinstance(parsed["title"], str)):
        return False
    user = (preview.get("user") or "").lower()
    return not user or "short title" in user or "title for a task" in user


# ---------------------------------------------------------------- builders

def working_directory(payload, args):
    return non_empty_text(payload.get("cwd")) or args.cwd or os.getcwd()


def build_codex(payload, args):
    cwd = working_directory(payload, args)
    event_type, severity, title, status = lifecycle_for_payload(payload, "Codex CLI")
    raw_event_name = first_key(payload, ("hook_event_name", "hookEventName", "type")) or args.raw_event_name
    action = action_from_payload(payload)
    tool_name = clean(first_key(payload, ("tool_name", "toolName")), 80)

    if event_type == "permission_request":
        parts = [part for part in (tool_name, action and (action.get("command") or action.get("file_path"))) if part]
        message = " - ".join(parts) or "Approval requested."
    elif event_type == "task_completed":
        message = "Completed turn."
    elif event_type == "task_started":
        message = "Prompt received."
    elif action:
        message = action.get("command") or action.get("file_path") or "Tool event captured locally."
    else:
        message = find_anywhere(payload, ("message", "statusMessage", "summary", "reason")) or "Lifecycle event captured locally."
    message = sanitize(message)

    raw_text = compact_json(payload)
    usage = extract_usage(payload, raw_text)
    data_source = args.data_source or "notify"
    if usage is not None:
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", "codex-cli")
    if mentions_rate_limit(raw_text):
        event_type, severity, status = "task_updated", "warning", "usage_limited"
        title, message = "Codex paused by usage limit", "Paused by usage limit."
        usage = usage or {}
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", "codex-cli")
        usage.setdefault("rate_limit_blocked", True)
        usage.setdefault("rate_limit_label", "Blocked")
        usage.setdefault("detail", "Captured from Codex notify payload. Exact quota is shown only if Codex provides it.")

    session_id = first_key(payload, ("thread-id", "thread_id", "session_id"))
    preview = preview_from_payload(payload)
    if not (preview.get("user") and preview.get("agent")):
        try:
            from_transcript = codex_transcript_preview(session_id)
        except OSError:
            from_transcript = {}
        for side in ("user", "agent"):
            if not preview.get(side) and from_transcript.get(side):
                preview[side] = from_transcript[side]
    if is_codex_title_turn(preview):
        return None
    if is_title_generation(preview):
        preview = {}
    if preview.get("agent") and (event_type == "task_completed" or message in FALLBACK_MESSAGES):
        message = preview["agent"]

    notify_policy = None
    if event_type in ("permission_request", "waiting_input", "plan_ready") and codex_auto_approved():
        notify_policy = "silent"

    return {
        "source": "codex",
        "source_type": "cli_agent",
        "project": last_path_component(cwd),
        "cwd": cwd,
        "event_type": event_type,
        "severity": severity,
        "title": sanitize(title, 160),
        "message": message,
        "tool_name": tool_name,
        "status": status,
        "session_id": session_id,
        "turn_id": first_key(payload, ("turn_id", "turnId")),
        "pid": first_key(payload, ("pid",)) or args.pid,
        "terminal": clean(first_key(payload, ("terminal",)), 128) or detected_terminal_name(),
        "transcript_path": first_key(payload, ("transcript_path", "transcriptPath")),
        "jump_target": payload_jump_target(payload, cwd),
        "raw_event_name": raw_event_name,
        "action": action,
        "usage": usage,
        "preview": preview or None,
        "options": options_from_payload(payload),
        "response": response_from_payload(payload),
        "completion_snippet": completion_snippet_from(payload) if event_type == "task_completed" else None,
        "notify_policy": notify_policy,
    }


def build_claude(payload, args):
    source = args.source or "claude_code"
    tool_display = display_name_for_source(source)
    raw_event_name = (non_empty_text(payload.get("hook_event_name")) or args.raw_event_name
                      or non_empty_text(payload.get("type")) or "Usage")
    cwd = working_directory(payload, args)
    tool_name = non_empty_text(payload.get("tool_name"))
    tool_input = payload.get("tool_input") if isinstance(payload.get("tool_input"), dict) else {}
    command = non_empty_text(tool_input.get("command"))
    file_path = non_empty_text(tool_input.get("file_path"))

    action = None
    if tool_name == "Bash":
        action = {"kind": "shell", "command": clean(command, 180)}
    elif file_path:
        action = {"kind": "file", "file_path": clean(file_path, 180)}
    elif tool_name:
        action = {"kind": clean(tool_name, 60)}
    if action is not None:
        action["risk"] = risk_for(command if tool_name == "Bash" else None, file_path if tool_name != "Bash" else None)
        action = drop_absent(action)

    event_type, severity, suffix, status = CLAUDE_HOOKS.get(
        raw_event_name, ("task_updated", "info", " " + raw_event_name, "running_tool"))
    title = tool_display + suffix
    title_shows_target = False
    if raw_event_name == "PermissionRequest":
        # Redacted before the cut, which could leave a piece of a secret no pattern knows.
        if tool_name == "Bash" and command:
            title, title_shows_target = "Run: " + redact(command)[:60], True
        elif file_path:
            title, title_shows_target = (tool_name or "File") + ": " + redact(file_path)[:60], True

    if tool_name == "AskUserQuestion":
        question = first_key(tool_input, ("question", "prompt")) or first_key(payload, ("question", "prompt"))
        parts = [clean(question, 120) or tool_name]
    elif title_shows_target:
        parts = [tool_name]
    else:
        parts = [tool_name, command if tool_name == "Bash" and command else file_path]
    message = sanitize(" - ".join(part for part in parts if part) or "Lifecycle event captured locally.")

    usage = extract_usage(payload, compact_json(payload))
    data_source = args.data_source or "hook"
    if usage is not None:
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", tool_id_for_source(source))
    if mentions_rate_limit(signal_text(payload)):
        event_type, severity, status = "task_updated", "warning", "usage_limited"
        title, message = "Claude Code paused by usage limit", "Paused by usage limit."
        usage = usage or {}
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", tool_id_for_source(source))
        usage.setdefault("rate_limit_blocked", True)
        usage.setdefault("rate_limit_label", "Blocked")
        usage.setdefault("detail", "Captured from Claude hook payload. Exact quota is shown only if Claude provides it.")

    notify_policy = None
    mode = first_key(payload, ("permission_mode", "permissionMode"))
    if (event_type in ("permission_request", "waiting_input", "plan_ready") and mode
            and mode.strip().lower() in ("bypasspermissions", "acceptedits", "accept_edits", "yolo", "auto")):
        notify_policy = "silent"

    preview = preview_from_payload(payload)
    return {
        "source": source,
        "source_type": "cli_agent",
        "project": last_path_component(cwd),
        "cwd": cwd,
        "event_type": event_type,
        "severity": severity,
        "title": sanitize(title, 160),
        "message": message,
        "tool_name": clean(tool_name, 80),
        "status": status,
        "session_id": non_empty_text(payload.get("session_id")),
        "turn_id": first_key(payload, ("turn_id", "turnId")),
        "pid": first_key(payload, ("pid",)) or args.pid,
        "terminal": clean(first_key(payload, ("terminal",)), 128) or detected_terminal_name(),
        "transcript_path": first_key(payload, ("transcript_path", "transcriptPath")),
        "jump_target": payload_jump_target(payload, cwd),
        "raw_event_name": raw_event_name,
        "action": action,
        "usage": usage,
        "preview": preview or None,
        "options": options_from_payload(payload),
        "response": response_from_payload(payload),
        "completion_snippet": completion_snippet_from(payload) if event_type == "task_completed" else None,
        "notify_policy": notify_policy,
    }


def gemini_session_marker(session_id):
    name = re.sub(r"[^A-Za-z0-9._-]", "_", session_id)[:120].lstrip(".") or "_"
    return os.path.join(app_directory(), GEMINI_ENDED_DIRECTORY, name)


def first_gemini_session_end(session_id):
    """True for the first SessionEnd of a session. Gemini may fire it several times on one exit,
    possibly at once: creating the marker is atomic, so exactly one of them wins."""
    if not session_id:
        return True
    marker = gemini_session_marker(session_id)
    directory = os.path.dirname(marker)
    os.makedirs(directory, 0o700, exist_ok=True)
    try:
        os.close(os.open(marker, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600))
    except FileExistsError:
        return False
    cutoff = time.time() - GEMINI_ENDED_KEEP_SECONDS
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        try:
            if os.lstat(path).st_mtime < cutoff:
                os.unlink(path)
        except OSError:
            pass
    return True


def forget_gemini_session_end(session_id):
    # A resumed session can end again.
    if session_id:
        try:
            os.unlink(gemini_session_marker(session_id))
        except OSError:
            pass


def build_gemini(payload, args):
    source = args.source
    tool_display = display_name_for_source(source)
    raw_event_name = payload["hook_event_name"]
    session_id = non_empty_text(payload.get("session_id"))
    if raw_event_name == "SessionStart":
        forget_gemini_session_end(session_id)
    elif raw_event_name == "SessionEnd" and not first_gemini_session_end(session_id):
        return None
    cwd = working_directory(payload, args)
    tool_name = non_empty_text(payload.get("tool_name"))
    tool_input = payload.get("tool_input") if isinstance(payload.get("tool_input"), dict) else {}
    details = payload.get("details") if isinstance(payload.get("details"), dict) else {}
    # A permission prompt names the command in its details; a tool event in its input.
    command = first_key(tool_input, ("command",)) or first_key(details, ("command", "rootCommand"))
    file_path = None if command else first_key(tool_input, GEMINI_PATH_KEYS)

    action = None
    if command:
        action = {"kind": "shell", "command": clean(command, 180), "risk": risk_for(command, None)}
    elif file_path:
        action = {"kind": "file", "file_path": clean(file_path, 180), "risk": risk_for(None, file_path)}
    elif tool_name:
        action = {"kind": clean(tool_name, 60), "risk": "low"}

    event_type, severity, suffix, status = GEMINI_HOOKS[raw_event_name]
    prompt = clean(content_text(payload.get("prompt")), 240)
    response = content_text(payload.get("prompt_response"))
    if raw_event_name == "BeforeAgent":
        message = prompt or "Prompt received."
    elif raw_event_name == "AfterAgent":
        message = response or "Completed turn."
    elif raw_event_name == "Notification":
        message = command or content_text(payload.get("message")) or "Waiting for you."
    elif raw_event_name in ("BeforeTool", "AfterTool"):
        # The tool's name is shown beside the message already.
        message = command or file_path or tool_name or "Tool event captured locally."
    else:
        message = "Lifecycle event captured locally."

    finished = event_type == "task_completed"
    preview = drop_absent({"user": prompt or None, "agent": (clean(response, 240) or None) if finished else None})
    return {
        "source": source,
        "source_type": "cli_agent",
        "project": last_path_component(cwd),
        "cwd": cwd,
        "event_type": event_type,
        "severity": severity,
        "title": sanitize(tool_display + suffix, 160),
        "message": sanitize(message),
        "tool_name": clean(tool_name, 80),
        "status": status,
        "session_id": session_id,
        "pid": args.pid,
        "terminal": detected_terminal_name(),
        "transcript_path": first_key(payload, ("transcript_path",)),
        "jump_target": payload_jump_target(payload, cwd),
        "raw_event_name": raw_event_name,
        "action": action,
        "preview": preview or None,
        "completion_snippet": (clean(response, 600) or None) if finished else None,
    }


def build_generic(payload, args):
    source = args.source or clean(first_key(payload, ("source", "tool_id", "toolId")), 80) or "agent"
    tool_display = display_name_for_source(source)
    source_type = source_type_for(source, payload)
    cwd = working_directory(payload, args)
    event_type, severity, title, status = lifecycle_for_payload(payload, tool_display)
    action = action_from_payload(payload)
    tool_name = find_anywhere(payload, ("tool_name", "toolName"))
    completed = event_type == "task_completed"
    snippet = completion_snippet_from(payload) if completed else None

    message = snippet if completed and snippet else None
    if not message:
        message = clean(_first_content(payload, ("message", "detail", "status_message", "statusMessage", "summary", "reason")))
    if not message:
        if event_type == "permission_request":
            target = action and (action.get("command") or action.get("file_path"))
            message = " - ".join(p for p in (clean(tool_name, 80), target) if p) or "Approval requested."
        elif completed:
            message = "Completed."
        elif action:
            message = action.get("command") or action.get("file_path") or "Tool event captured locally."
        else:
            message = "Lifecycle event captured locally."

    title = clean(non_empty_text(payload.get("title")), 160) or sanitize(title, 160)
    status = clean(non_empty_text(payload.get("status")), 60) or status

    usage = extract_usage(payload, compact_json(payload))
    data_source = args.data_source or ("webhook" if source_type == "remote_agent" else "wrapper")
    if usage is not None:
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", tool_id_for_source(source))
    if mentions_rate_limit(signal_text(payload)):
        event_type, severity, status = "task_updated", "warning", "usage_limited"
        title, message = tool_display + " paused by usage limit", "Paused by usage limit."
        usage = usage or {}
        usage.setdefault("data_source", data_source)
        usage.setdefault("tool_id", tool_id_for_source(source))
        usage.setdefault("rate_limit_blocked", True)
        usage.setdefault("rate_limit_label", "Blocked")

    preview = preview_from_payload(payload)
    if event_type == "task_completed" and preview.get("agent"):
        message = preview["agent"]

    return {
        "source": source,
        "source_type": source_type,
        "project": clean(non_empty_text(payload.get("project")), 120) or last_path_component(cwd),
        "cwd": cwd,
        "event_type": event_type,
        "severity": severity,
        "title": title,
        "message": sanitize(message),
        "tool_name": clean(tool_name, 80),
        "status": status,
        "session_id": find_anywhere(payload, ("session_id", "sessionId", "conversation_id", "conversationId",
                                              "thread_id", "threadId")),
        "turn_id": first_key(payload, ("turn_id", "turnId", "run_id", "runId")),
        "task_key": first_key(payload, ("task_key", "taskKey")),
        "pid": first_key(payload, ("pid",)) or args.pid,
        "terminal": clean(first_key(payload, ("terminal",)), 128) or detected_terminal_name(),
        "transcript_path": first_key(payload, ("transcript_path", "transcriptPath")),
        "jump_target": payload_jump_target(payload, cwd),
        "raw_event_name": first_key(payload, ("hook_event_name", "hookEventName", "event_type", "eventType", "type")),
        "action": action,
        "usage": usage,
        "preview": preview or None,
        "options": options_from_payload(payload),
        "response": response_from_payload(payload),
        "completion_snippet": snippet if completed else None,
    }


USAGE_TEXT_OPTIONS = ("quota_label", "context_used", "context_remaining", "context_total", "cost_currency",
                      "limit_5h_label", "limit_5h_reset", "daily_label", "daily_reset", "weekly_label",
                      "weekly_reset", "rate_limit_label", "rate_limit_reset")
USAGE_NUMBER_OPTIONS = ("quota_percent", "context_percent", "context_remaining_percent", "input_tokens",
                        "output_tokens", "total_tokens", "cache_read_tokens", "cache_write_tokens", "cost_amount",
                        "limit_5h_percent", "daily_percent", "weekly_percent")
USAGE_FLAG_OPTIONS = ("cost_estimate", "rate_limit_blocked", "rate_limit_warning")
USAGE_KEY_ORDER = ("quota_percent", "quota_label", "detail", "data_source", "context_used", "context_remaining",
                   "context_total", "observed_at", "context_percent", "context_remaining_percent", "input_tokens",
                   "output_tokens", "total_tokens", "cache_read_tokens", "cache_write_tokens", "cost_amount",
                   "cost_currency", "cost_estimate", "limit_5h_label", "limit_5h_percent", "limit_5h_reset",
                   "daily_label", "daily_percent", "daily_reset", "weekly_label", "weekly_percent", "weekly_reset",
                   "rate_limit_blocked", "rate_limit_warning", "rate_limit_label", "rate_limit_reset")
USAGE_TEXT_LIMITS = {"quota_label": 40, "limit_5h_label": 40, "daily_label": 40, "weekly_label": 40,
                     "rate_limit_label": 40, "limit_5h_reset": 24, "daily_reset": 24, "weekly_reset": 24,
                     "rate_limit_reset": 24, "cost_currency": 8, "data_source": 32}


def build_from_options(args):
    cwd = args.cwd or os.getcwd()
    usage = None
    wants_usage = (any(getattr(args, name) is not None for name in USAGE_TEXT_OPTIONS + USAGE_NUMBER_OPTIONS)
                   or any(getattr(args, name) for name in USAGE_FLAG_OPTIONS))
    if wants_usage:
        values = {"detail": args.usage_detail, "data_source": args.data_source, "observed_at": args.observed_at}
        for name in USAGE_TEXT_OPTIONS:
            values[name] = getattr(args, name)
        for name in USAGE_NUMBER_OPTIONS:
            value = getattr(args, name)
            values[name] = tidy_number(value) if value is not None else None
        for name in USAGE_FLAG_OPTIONS:
            values[name] = True if getattr(args, name) else None
        usage = {}
        for key in USAGE_KEY_ORDER:
            value = values.get(key)
            if isinstance(value, str):
                value = clean(value, USAGE_TEXT_LIMITS.get(key, 240))
            if value is not None:
                usage[key] = value

    action = None
    if args.command is not None or args.file_path is not None or args.action_kind is not None:
        command = clean(args.command, 180)
        file_path = clean(args.file_path, 180)
        kind = clean(args.action_kind, 60) or ("shell" if command else "file" if file_path else None)
        action = drop_absent({
            "kind": kind,
            "command": command,
            "file_path": file_path,
            "risk": clean(args.risk, 16) or risk_for(command, file_path),
        })

    options = []
    for text in args.option or []:
        if "=" not in text:
            continue
        option_id, label = text.split("=", 1)
        option_id, label = clean(option_id, 48), clean(label, 160)
        if option_id and label:
            options.append({"id": option_id, "label": label})

    response = drop_absent({
        "response_file": clean(args.response_file, 260),
        "response_command": clean(args.response_command, 260),
        "note_enabled": True if args.note_enabled else None,
        "note_placeholder": clean(args.note_placeholder, 120),
    })

    preview = None
    if args.user_message is not None or args.agent_message is not None:
        preview = drop_absent({"user": clean(args.user_message, 240), "agent": clean(args.agent_message, 240)})

    snippet = args.completion_snippet if args.completion_snippet is not None else args.assistant_message
    source = args.source if args.source is not None else "claude_code"
    return {
        "source": source,
        "source_type": "cli_agent",
        "project": clean(args.project, 120) or last_path_component(cwd),
        "cwd": cwd,
        "event_type": args.event_type,
        "severity": args.severity,
        "title": clean(args.title, 160) or sanitize(source + " event", 160),
        "message": sanitize(args.message),
        "tool_name": clean(args.tool_name, 80),
        "status": clean(args.status, 60) or args.event_type,
        "session_id": clean(args.session_id, 128),
        "turn_id": clean(args.turn_id, 128),
        "task_key": clean(args.task_key, 240),
        "phase": clean(args.phase, 60),
        "milestone": clean(args.milestone, 120),
        "notify_policy": clean(args.notify_policy, 60),
        "pid": clean(args.pid, 32),
        "terminal": clean(args.terminal, 128) or detected_terminal_name(),
        "transcript_path": args.transcript_path or None,
        "jump_target": args.jump_target or detected_jump_target(cwd),
        "raw_event_name": clean(args.raw_event_name, 120),
        "action": action,
        "usage": usage,
        "preview": preview or None,
        "options": options or None,
        "response": response or None,
        "completion_snippet": clean(snippet, 600),
    }


# ---------------------------------------------------------------- entry

TEXT_OPTIONS = (
    "--title", "--message", "--completion-snippet", "--assistant-message", "--user-message", "--agent-message",
    "--cwd", "--project", "--tool-name", "--status", "--session-id", "--turn-id", "--task-key", "--phase",
    "--milestone", "--notify-policy", "--pid", "--terminal", "--transcript-path", "--jump-target",
    "--raw-event-name", "--response-file", "--response-command", "--note-placeholder", "--action-kind",
    "--command", "--file-path", "--risk", "--data-source", "--quota-label", "--usage-detail", "--observed-at",
    "--context-used", "--context-remaining", "--context-total", "--cost-currency", "--limit-5h-label",
    "--limit-5h-reset", "--daily-label", "--daily-reset", "--weekly-label", "--weekly-reset",
    "--rate-limit-label", "--rate-limit-reset",
)
NUMBER_OPTIONS = (
    "--quota-percent", "--context-percent", "--context-remaining-percent", "--input-tokens", "--output-tokens",
    "--total-tokens", "--cache-read-tokens", "--cache-write-tokens", "--cost-amount", "--limit-5h-percent",
    "--daily-percent", "--weekly-percent",
)
FLAG_OPTIONS = ("--note-enabled", "--cost-estimate", "--rate-limit-blocked", "--rate-limit-warning")


def make_parser():
    import argparse

    class QuietParser(argparse.ArgumentParser):
        # argparse exits with status 2 on bad input; an agent hook must never see that.
        def error(self, message):
            raise BridgeError("argument error: " + message)

    parser = QuietParser(prog="glimmet-event", description=DESCRIPTION)
    parser.add_argument("payload", nargs="?")
    parser.add_argument("--source", default=None)
    parser.add_argument("--event-type", default="task_updated")
    parser.add_argument("--severity", default="info")
    for name in TEXT_OPTIONS:
        parser.add_argument(name)
    parser.add_argument("--option", action="append")
    for name in NUMBER_OPTIONS:
        parser.add_argument(name, type=float)
    for name in FLAG_OPTIONS:
        parser.add_argument(name, action="store_true")
    return parser


class Arguments:
    """What make_parser() yields for a command line that sets nothing but the source and payload."""

    def __init__(self, source, payload):
        for name in TEXT_OPTIONS + NUMBER_OPTIONS:
            setattr(self, option_attribute(name), None)
        for name in FLAG_OPTIONS:
            setattr(self, option_attribute(name), False)
        self.option = None
        self.event_type = "task_updated"
        self.severity = "info"
        self.source = source
        self.payload = payload


def option_attribute(name):
    return name[2:].replace("-", "_")


def hook_arguments(argv):
    """The hooks' own command line (--source NAME, the payload as an argument or on standard
    input) read without argparse, whose import and set-up cost more than the rest of this
    script; None for anything else, which argparse then reads."""
    source = payload = None
    index = 0
    while index < len(argv):
        word = argv[index]
        if word == "--source" and index + 1 < len(argv) and not argv[index + 1].startswith("-"):
            source = argv[index + 1]
            index += 2
        elif not word.startswith("-") and payload is None:
            payload = word
            index += 1
        else:
            return None
    return Arguments(source, payload)


def parse_arguments(argv):
    args = hook_arguments(argv)
    if args is None:
        args, _unknown = make_parser().parse_known_args(argv)
    return args


def read_payload_text(args):
    if args.payload is not None:
        return args.payload
    try:
        if sys.stdin is None or sys.stdin.isatty():
            return None
        data = sys.stdin.buffer.read()
    except (OSError, ValueError):
        return None
    text = data.decode("utf-8", "replace")
    return text if text.strip() else None


def build_event(argv):
    args = parse_arguments(argv)
    text = read_payload_text(args)
    if text is None:
        event = build_from_options(args)
    else:
        payload = json.loads(text)
        if not isinstance(payload, dict):
            raise BridgeError("payload is not a JSON object")
        source = (args.source if args.source is not None else "claude_code").lower().replace("-", "_")
        if source == "codex":
            event = build_codex(payload, args)
        elif source in ("claude", "claude_code"):
            event = build_claude(payload, args)
        elif source in GEMINI_SOURCES and payload.get("hook_event_name") in GEMINI_HOOKS:
            event = build_gemini(payload, args)
        else:
            event = build_generic(payload, args)
    if event is None:
        return None
    event = drop_absent(event)
    # Free text was redacted before it was cut to length; this catches the fields copied as they
    # came (session and task ids, event names). The paths stay as written, since a changed path
    # would lead nowhere.
    for key, value in event.items():
        if key not in VERBATIM_KEYS:
            event[key] = redact_strings(value)
    event.setdefault("event_id", new_event_id())
    event.setdefault("timestamp", utc_now_text())
    event.setdefault("cwd", os.getcwd())
    event.setdefault("project", last_path_component(event["cwd"]))
    event.setdefault("source_type", "cli_agent")
    return event


def write_event(event):
    path = event_file_path()
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, 0o700, exist_ok=True)
    line = (compact_json(event) + "\n").encode("utf-8")
    append_bytes(path, line)


def main(argv):
    try:
        event = build_event(argv)
        if event is not None:
            write_event(event)
    except SystemExit as exit_request:
        # --help prints and exits 0; anything else argparse wants to end with is logged.
        if exit_request.code not in (0, None):
            log_error("exit %s" % exit_request.code)
    except BaseException as error:  # the agent must never see a failure
        log_error("%s: %s" % (type(error).__name__, error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
