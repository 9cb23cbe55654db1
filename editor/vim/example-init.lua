-- An example Neovim configuration (0.7 or later) for writing a story: the
-- script's highlighting, and redattore as the language server of every
-- paragraph file. Try it alone with
--   nvim -u /path/to/talewise/editor/vim/example-init.lua
-- or keep it, from ~/.config/nvim/init.lua:
--   dofile("/path/to/talewise/editor/vim/example-init.lua")
-- It puts its own folder (the syntax and the file-type rule) on the runtime
-- path, before file types are switched on.
local here = debug.getinfo(1, "S").source:gsub("^@", "")
local folder = vim.fn.fnamemodify(here, ":p:h")
if not vim.tbl_contains(vim.opt.runtimepath:get(), folder) then vim.opt.runtimepath:append(folder) end
vim.cmd("filetype on")
vim.cmd("syntax on")
local clients = {}  -- one server per story folder
vim.api.nvim_create_autocmd("FileType", {
  pattern = "talewise",
  callback = function(event)
    local folder = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(event.buf), ":p:h")
    if not clients[folder] then
      -- The server finds the story from the folder it is started in.
      clients[folder] = vim.lsp.start_client({ name = "redattore", cmd = { "redattore" }, cmd_cwd = folder, root_dir = folder })
    end
    if clients[folder] then vim.lsp.buf_attach_client(event.buf, clients[folder]) end
  end,
})
