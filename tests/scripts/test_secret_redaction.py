"""glimmet-event keeps credentials out of the event file: real bridge runs, realistic leaks."""
import json

from bridge_support import CLAUDE, CODEX, BridgeTestCase, fixture_json

JWT = ("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkFuYSJ9"
       ".dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U")
GITHUB_CLASSIC = "ghp_R8xK2mQ9vL4nT7wY1zB5cD3fG6hJ0pS2uV8e"
GITHUB_FINE = "github_pat_11ABCDEFG0aBcDeFgHiJkL_mNoPqRsTuVwXyZ0123456789aBcDeFgHiJkLmNoPqRsTuVwXyZ01234"
GITLAB = "glpat-xY7zK2mN9pQ4rS6tU8vW"
SLACK = "xoxb-2048123456-4096123456-AbCdEfGhIjKlMnOpQrStUvWx"
AWS_KEY_ID = "AKIAIOSFODNN7EXAMPLE"
AWS_SECRET = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
OPENSSH_KEY = ("-----BEGIN OPENSSH PRIVATE KEY-----\n"
               "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
               "QyNTUxOQAAACDxkZbV3eXxVQ1ZGxYcXl2pT0qJ8sN4wR6yU2iO0aAAAAJgAAAA\n"
               "-----END OPENSSH PRIVATE KEY-----")

# (text as the agent wrote it, text as the event file must hold it)
SECRET_SHAPES = (
    ('curl -H "Authorization: Bearer %s" https://api.example.com/v1/me' % JWT,
     'curl -H "Authorization: ..." https://api.example.com/v1/me'),
    ("export AUTH_HEADER='Bearer 4f9a1c2e7b3d8f60a5e1c9b2d7f3a8e6'", "export AUTH_HEADER='Bearer ...'"),
    ("GET /v1/repos HTTP/1.1\r\nHost: api.github.com\r\nauthorization: token %s\r\nAccept: */*" % GITHUB_CLASSIC,
     "GET /v1/repos HTTP/1.1 Host: api.github.com authorization: ... Accept: */*"),
    ("Authorization: Basic YWxhZGRpbjpvcGVuc2VzYW1l", "Authorization: ..."),
    ("git remote set-url origin https://%s@github.com/acme/api.git" % GITHUB_CLASSIC,
     "git remote set-url origin https://ghp_...@github.com/acme/api.git"),
    ("tokens: gho_16C7e42F292c6912E7710c838347Ae178B4a ghu_16C7e42F292c6912E7710c838347Ae178B4a "
     "ghs_16C7e42F292c6912E7710c838347Ae178B4a ghr_1B4a2e77838347a7E420ce178F2E7c6912E169246c34E1",
     "tokens: gho_... ghu_... ghs_... ghr_..."),
    ("gh auth login --with-token <<< %s" % GITHUB_FINE, "gh auth login --with-token <<< github_pat_..."),
    ("glab auth login --hostname gitlab.com --token %s" % GITLAB,
     "glab auth login --hostname gitlab.com --token glpat-..."),
    ("curl -d 'token=%s&channel=C024BE91L' https://slack.com/api/chat.postMessage" % SLACK,
     "curl -d 'token=...&channel=C024BE91L' https://slack.com/api/chat.postMessage"),
    ("the webhook uses xoxp-1234567890-0987654321-abcdef012345 today", "the webhook uses xoxp-... today"),
    ("aws configure set aws_access_key_id %s" % AWS_KEY_ID, "aws configure set aws_access_key_id AKIA..."),
    ("temporary key ASIAY34FZKBOKMUTVV7A from sts", "temporary key ASIA... from sts"),
    ("Here is the deploy key:\n%s\nAdd it to the server." % OPENSSH_KEY,
     "Here is the deploy key: -----BEGIN OPENSSH PRIVATE KEY-----...-----END OPENSSH PRIVATE KEY----- "
     "Add it to the server."),
    # A block the agent's own output cut off still loses everything after its first line.
    ("cat id_rsa prints -----BEGIN RSA PRIVATE KEY-----\n"
     "MIIEowIBAAKCAQEA0Z3VS5JJcds3xfn/ygWyF8PbnGy0AHB7MhgHcTz6sE2I2yPB",
     "cat id_rsa prints -----BEGIN RSA PRIVATE KEY-----...-----END RSA PRIVATE KEY-----"),
    ("AWS_SECRET_ACCESS_KEY=%s aws s3 ls" % AWS_SECRET, "AWS_SECRET_ACCESS_KEY=... aws s3 ls"),
    ("DATABASE_PASSWORD=s3cr3t-P@ss npm start", "DATABASE_PASSWORD=... npm start"),
    ('PASSWORD="correct horse battery staple" ./login.sh', 'PASSWORD="..." ./login.sh'),
    ("echo SECRET_KEY_BASE=9f8e7d6c5b4a39281706f5e4d3c2b1a0 >> .env", "echo SECRET_KEY_BASE=... >> .env"),
    ("export NPM_TOKEN=npm_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ", "export NPM_TOKEN=..."),
    ("const config = { apiKey: 'AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY' };",
     "const config = { apiKey: '...' };"),
    ('{"client_secret":"GOCSPX-1a2b3c4d5e6f7g8h9i0j","x":1}', '{"client_secret":"...","x":1}'),
    ("curl -H 'X-Api-Key: 5f0c2a9e81b34d7c' https://api.example.com",
     "curl -H 'X-Api-Key: ...' https://api.example.com"),
    ("https://api.example.com/cb?access_token=ya29.a0AfH6SMBx&state=ok",
     "https://api.example.com/cb?access_token=...&state=ok"),
    ("DATABASE_URL=postgres://app:Tr0ub4dor3@db.internal:5432/app psql",
     "DATABASE_URL=postgres://app:...@db.internal:5432/app psql"),
    ("git clone https://deploy:glpat-xY7zK2mN9pQ4rS6tU8vW@gitlab.com/acme/api.git",
     "git clone https://deploy:...@gitlab.com/acme/api.git"),
)

# Text that resembles a secret but is not one, written exactly as it came.
NEAR_MISSES = (
    "git show 9fceb02d0ae598e95dc970b74767f19372d61af8 --stat",
    "session 905ba1cd-b495-4216-b798-971ab74d8163 resumed",
    "Reset the password from the account page, then sign in with the new password.",
    "The token expired; ask for a new one.",
    "xset keyboard=1 repeat=30",
    "monkey=3 hockey=4",
    "max_tokens=4096 token_count: 512 TOKEN_LIMIT=8000",
    "GITHUB_TOKEN_FILE=/run/secrets/github ssh_key_path=~/.ssh/id_ed25519",
    "Key: the cache is rebuilt on start.",
    "Authorization: required for the admin routes",
    "the bearer of this note may pass",
    "if password == confirmation: save()",
    "docs/risk-assessment-document-v2.md and task-scheduler-config.yaml",
    "ghp_short and AKIA alone",
    "Edit /home/dev/project/src/auth/token_store.py and config/secrets.example.yml",
    "ssh://git@github.com/acme/api.git and git@github.com:acme/api.git",
    "open http://localhost:8080/users/@me and mailto:ana@example.com",
)


class SecretShapesTest(BridgeTestCase):
    def test_each_secret_shape_is_replaced(self):
        for text, expected in SECRET_SHAPES:
            with self.subTest(expected=expected):
                self.event_file.unlink(missing_ok=True)
                self.emit(["--message", text])
                self.assertEqual(self.only_event()["message"], expected)

    def test_near_misses_are_kept(self):
        for text in NEAR_MISSES:
            with self.subTest(text=text):
                self.event_file.unlink(missing_ok=True)
                self.emit(["--message", text, "--file-path", "/home/dev/project/.env.example"])
                event = self.only_event()
                self.assertEqual(event["message"], text)
                self.assertEqual(event["action"]["file_path"], "/home/dev/project/.env.example")


class EveryFieldTest(BridgeTestCase):
    def assert_no_secret(self, secrets):
        raw = self.event_file.read_text(encoding="utf-8")
        for secret in secrets:
            self.assertNotIn(secret, raw)
        return raw

    def test_every_text_option_is_redacted(self):
        fields = ("--title", "--message", "--user-message", "--agent-message", "--completion-snippet",
                  "--command", "--response-command", "--note-placeholder", "--usage-detail", "--task-key",
                  "--milestone", "--status")
        secrets = [GITHUB_CLASSIC, GITLAB, SLACK, AWS_KEY_ID, AWS_SECRET, JWT, GITHUB_FINE,
                   "4f9a1c2e7b3d8f60", "s3cr3tPass", "9f8e7d6c5b4a", "5f0c2a9e81b3", "b3BlbnNzaC1"]
        texts = ["see " + GITHUB_CLASSIC, "run with " + GITLAB, "posted via " + SLACK, "key " + AWS_KEY_ID,
                 "AWS_SECRET_ACCESS_KEY=" + AWS_SECRET, "Bearer " + JWT, GITHUB_FINE,
                 "Authorization: Bearer 4f9a1c2e7b3d8f60", "DB_PASSWORD=s3cr3tPass", "token: 9f8e7d6c5b4a",
                 "X-Api-Key: 5f0c2a9e81b3", OPENSSH_KEY]
        args = []
        for field, text in zip(fields, texts):
            args += [field, text]
        args += ["--option", "allow=Allow with " + GITHUB_CLASSIC, "--quota-label", "key " + AWS_KEY_ID]
        self.emit(args)
        event = self.only_event()
        self.assert_no_secret(secrets)
        self.assertEqual(event["message"], "run with glpat-...")
        self.assertEqual(event["preview"], {"user": "posted via xoxb-...", "agent": "key AKIA..."})
        self.assertEqual(event["options"], [{"id": "allow", "label": "Allow with ghp_..."}])
        self.assertEqual(event["action"]["command"], "Bearer ...")
        self.assertEqual(event["usage"]["quota_label"], "key AKIA...")

    def test_claude_payload_fields_are_redacted(self):
        # The approval title shows the start of the command; a token cut in half by that limit
        # would slip past the shapes, so the title is cut after redaction.
        command = "git push https://x-access-token:%s@github.com/acme/api.git HEAD:main" % GITHUB_CLASSIC
        payload = fixture_json(CLAUDE / "PermissionRequest.json")
        payload["tool_input"]["command"] = command
        self.emit(["--source", "claude_code"], input=json.dumps(payload))
        event = self.only_event()
        self.assert_no_secret([GITHUB_CLASSIC[:10]])
        redacted = "git push https://x-access-token:...@github.com/acme/api.git HEAD:main"
        self.assertEqual(event["title"], "Run: git push https://x-access-token:...@github.com/acme/api.git")
        self.assertEqual(event["action"]["command"], redacted)

        self.event_file.unlink()
        payload = fixture_json(CLAUDE / "Stop.json")
        payload["last_assistant_message"] = payload["completion_snippet"] = (
            "Created the key pair:\n" + OPENSSH_KEY + "\nand set DB_PASSWORD=hunter22.")
        self.emit(["--source", "claude_code"], input=json.dumps(payload))
        event = self.only_event()
        self.assert_no_secret(["b3BlbnNzaC1", "hunter22"])
        expected = ("Created the key pair: -----BEGIN OPENSSH PRIVATE KEY-----...-----END OPENSSH PRIVATE KEY----- "
                    "and set DB_PASSWORD=...")
        self.assertEqual((event["preview"]["agent"], event["completion_snippet"]), (expected, expected))
        # Paths the application opens stay as they were.
        self.assertEqual((event["cwd"], event["transcript_path"]), (payload["cwd"], payload["transcript_path"]))

    def test_codex_and_generic_payload_fields_are_redacted(self):
        payload = fixture_json(CODEX / "notify.json")
        payload["input-messages"] = ["deploy with AWS_SECRET_ACCESS_KEY=" + AWS_SECRET]
        payload["last-assistant-message"] = "Pushed with " + GITHUB_FINE
        self.emit(["--source", "codex", json.dumps(payload)])
        event = self.only_event()
        self.assert_no_secret([AWS_SECRET, GITHUB_FINE[:16]])
        self.assertEqual(event["preview"], {"user": "deploy with AWS_SECRET_ACCESS_KEY=...",
                                            "agent": "Pushed with github_pat_..."})

        self.event_file.unlink()
        generic = {
            "hook_event_name": "PermissionRequest",
            "title": "Send with " + SLACK,
            "session_id": "s-" + GITLAB,
            "task_key": "deploy " + AWS_KEY_ID,
            "tool_name": "shell",
            "tool_input": {"command": "curl -u admin -H 'Authorization: Bearer %s' https://ci" % JWT},
            "options": [{"id": "yes", "label": "Use " + GITHUB_CLASSIC, "description": "token=9f8e7d6c5b4a"}],
            "response": {"response_command": "notify --password=s3cr3tPass"},
            "cwd": "/home/dev/project",
        }
        self.emit(["--source", "gemini-cli", json.dumps(generic)])
        event = self.only_event()
        self.assert_no_secret([SLACK, GITLAB, AWS_KEY_ID, JWT[:20], GITHUB_CLASSIC, "9f8e7d6c5b4a", "s3cr3tPass"])
        self.assertEqual(event["options"], [{"id": "yes", "label": "Use ghp_...", "description": "token=..."}])
        self.assertEqual(event["action"]["command"], "curl -u admin -H 'Authorization: ...' https://ci")
        self.assertEqual(event["title"], "Send with xoxb-...")

    def test_a_secret_at_the_length_limit_is_replaced_whole(self):
        filler = "x" * 230
        self.emit(["--message", filler + " " + GITHUB_CLASSIC + " and more words after it"])
        message = self.only_event()["message"]
        self.assertEqual(message, (filler + " ghp_... and more words after it")[:237] + "...")
        self.assertNotIn(GITHUB_CLASSIC[:6], message)

    def test_error_log_is_redacted(self):
        # A token passed where a number belongs ends up in the argument error.
        self.emit(["--quota-percent", GITHUB_CLASSIC])
        log = self.error_log()
        self.assertEqual(len(log), 1, log)
        self.assertIn("ghp_...", log[0])
        self.assertNotIn(GITHUB_CLASSIC, log[0])
