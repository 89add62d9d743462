-- Run by test_lsp_editing_clients.py in headless Neovim: its built-in client starts the server on the
-- file named by QUARL_LSP_FILE, whose line 5 misspells a reference; it shows the inlay hints with the
-- README's command and asks for the semantic tokens (0.7 shows neither itself: the requests are sent as
-- such), then applies the quick fix of the misspelt reference. Exits 0 when the hints, the tokens and
-- the fixed line are as expected.
local common = dofile(vim.fn.fnamemodify(debug.getinfo(1, "S").source:sub(2), ":h") .. "/lsp_neovim_common.lua")
local fail = common.fail

local function run()
  local buffer, client_id = common.start()
  local document = { uri = vim.uri_from_bufnr(buffer) }

  -- The README's command that shows the hints (its file is named by QUARL_README_LUA).
  dofile(os.getenv("QUARL_README_LUA"))
  vim.cmd("QuarlHints")
  local labels = {}
  local namespace = vim.api.nvim_create_namespace("quarl_hints")
  for _, mark in ipairs(vim.api.nvim_buf_get_extmarks(buffer, namespace, 0, -1, { details = true })) do
    labels[#labels + 1] = mark[2] .. ":" .. mark[4].virt_text[1][1]
  end
  if table.concat(labels, "|") ~= "0:2 parameters|2:= n30" then
    fail("unexpected inlay hints: " .. vim.inspect(labels))
  end

  local tokens = vim.lsp.buf_request_sync(buffer, "textDocument/semanticTokens/full", { textDocument = document }, 10000)
  local _, answer = next(tokens or {})
  if not answer or not answer.result or #answer.result.data == 0 or #answer.result.data % 5 ~= 0 then
    fail("no semantic tokens: " .. vim.inspect(tokens))
  end

  vim.api.nvim_win_set_cursor(0, { 5, 6 })
  local params = vim.lsp.util.make_range_params()
  params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(buffer) }
  local actions = vim.lsp.buf_request_sync(buffer, "textDocument/codeAction", params, 10000)
  local chosen
  for _, reply in pairs(actions or {}) do
    for _, action in ipairs(reply.result or {}) do
      if action.title == "Change to 'alpha'" and action.data.rule == "unresolved-reference" then
        chosen = action
      end
    end
  end
  if not chosen then
    fail("no quick fix: " .. vim.inspect(actions))
  end
  vim.lsp.util.apply_workspace_edit(chosen.edit, "utf-16")
  local fixed = vim.api.nvim_buf_get_lines(buffer, 4, 5, false)[1]
  if fixed ~= "b = ${alpha}" then
    fail("the fix gave: " .. fixed)
  end
  vim.lsp.get_client_by_id(client_id).stop()
end

common.run(run)
