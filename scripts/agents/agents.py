"""How each agent command-line program is pointed at its stand-in model and run for one turn."""

PROMPT = "write hello to out.txt"


def claude_environment(sandbox, server):
    return sandbox.environment(
        {
            "ANTHROPIC_BASE_URL": server.base_url,
            "ANTHROPIC_API_KEY": "sk-ant-fake-key-for-the-stand-in",
            # Only the model requests may leave the program: no update checks, telemetry,
            # error reports or feature-flag fetches, none of which could reach anything here.
            "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
            "DISABLE_AUTOUPDATER": "1",
            "DISABLE_TELEMETRY": "1",
            "DISABLE_ERROR_REPORTING": "1",
        }
    )


def claude_turn(claude, prompt=PROMPT):
    """One print-mode turn. Claude asks its PermissionRequest hook only for a tool it would ask
    the user about, so no tool is allowed in advance."""
    return [claude, "-p", prompt, "--permission-mode", "default"]


CODEX_KEY_VARIABLE = "GLIMMET_FAKE_OPENAI_KEY"


def codex_config(base_url):
    """The user's own part of config.toml: a provider for the stand-in model. Glimmet's installer
    adds its part next to it, as it would in a real configuration."""
    return (
        'model = "gpt-fake"\n'
        'model_provider = "fake"\n'
        "\n"
        "[model_providers.fake]\n"
        'name = "Stand-in model"\n'
        f'base_url = "{base_url}/v1"\n'
        'wire_api = "responses"\n'
        f'env_key = "{CODEX_KEY_VARIABLE}"\n'
        "request_max_retries = 0\n"
        "stream_max_retries = 0\n"
    )


def codex_environment(sandbox):
    return sandbox.environment(
        {
            "CODEX_HOME": f"{sandbox.home}/.codex",
            CODEX_KEY_VARIABLE: "sk-fake-key-for-the-stand-in",
        }
    )


def codex_turn(codex, approvals=False, bypass_hook_trust=False, prompt=PROMPT):
    # exec's default sandbox is read-only, where the scripted command cannot write out.txt.
    argv = [codex, "exec", "--skip-git-repo-check", "--color", "never"]
    argv += ["--sandbox", "workspace-write"]
    if approvals:
        # Codex asks for approval only when a command wants to leave the sandbox and the policy
        # lets it ask. exec forces the policy to "never" (so PermissionRequest never fires)
        # unless approvals go to the automatic reviewer; the PermissionRequest hook is asked
        # before that reviewer, and the reviewer decides only when the hook does not.
        argv += [
            "-c",
            'approval_policy="on-request"',
            "-c",
            'approvals_reviewer="auto_review"',
        ]
    if bypass_hook_trust:
        argv.append("--dangerously-bypass-hook-trust")
    return argv + [prompt]
